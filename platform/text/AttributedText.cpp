#include "platform/text/AttributedText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

namespace ulvo {

AttributedText::AttributedText(const QString &text, const QTextCharFormat &format,
                               const QTextBlockFormat &paragraph)
{
    append(text, format, paragraph);
}

AttributedText &AttributedText::append(const QString &text, const QTextCharFormat &format,
                                       const QTextBlockFormat &paragraph)
{
    if (text.isEmpty())
        return *this;
    // Adjacent pieces with the same formats stay one run, so long texts built piece by piece
    // do not turn into one run per piece.
    if (!m_runs.empty() && !m_runs.back().attachment && m_runs.back().format == format &&
        m_runs.back().paragraph == paragraph)
        m_runs.back().length += text.size();
    else
        m_runs.push_back(Run{m_text.size(), text.size(), format, paragraph});
    m_text += text;
    return *this;
}

AttributedText &AttributedText::append(const AttributedText &other)
{
    // Appending to itself would walk runs and text that grow (and move) underneath.
    if (&other == this) {
        const AttributedText copy = other;
        return append(copy);
    }
    for (const Run &run : other.m_runs) {
        if (run.attachment) {
            m_runs.push_back(Run{m_text.size(), 1, run.format, run.paragraph, run.attachment});
            m_text += QChar::ObjectReplacementCharacter;
        } else {
            append(other.m_text.mid(run.start, run.length), run.format, run.paragraph);
        }
    }
    return *this;
}

AttributedText &AttributedText::appendAttachment(const QImage &image, const QRectF &bounds,
                                                 const QTextCharFormat &format,
                                                 const QTextBlockFormat &paragraph)
{
    m_runs.push_back(Run{m_text.size(), 1, format, paragraph,
                         std::make_shared<const Attachment>(Attachment{image, bounds})});
    m_text += QChar::ObjectReplacementCharacter;
    return *this;
}

template <typename Change>
void AttributedText::changeRange(qsizetype start, qsizetype length, Change change)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end =
        std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, m_text.size());
    if (start == end)
        return;
    std::vector<Run> runs;
    runs.reserve(m_runs.size() + 2);
    for (const Run &run : m_runs) {
        const qsizetype runEnd = run.start + run.length;
        if (runEnd <= start || run.start >= end) {
            runs.push_back(run);
            continue;
        }
        // An attachment is one character, so it is never split.
        if (run.start < start) {
            Run before = run;
            before.length = start - run.start;
            runs.push_back(before);
        }
        Run inside = run;
        inside.start = std::max(run.start, start);
        inside.length = std::min(runEnd, end) - inside.start;
        change(inside);
        runs.push_back(inside);
        if (runEnd > end) {
            Run after = run;
            after.start = end;
            after.length = runEnd - end;
            runs.push_back(after);
        }
    }
    m_runs = std::move(runs);
    coalesce();
}

AttributedText AttributedText::takeFrom(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    AttributedText tail;
    tail.m_text = m_text.mid(position);
    m_text.truncate(position);
    m_text.squeeze();
    auto run = std::find_if(m_runs.begin(), m_runs.end(),
                            [&](const Run &r) { return r.start + r.length > position; });
    for (auto it = run; it != m_runs.end(); ++it) {
        Run part = *it;
        part.start = std::max(it->start, position) - position;
        part.length = it->start + it->length - position - part.start;
        tail.m_runs.push_back(std::move(part));
    }
    if (run != m_runs.end() && run->start < position) {
        run->length = position - run->start;
        ++run;
    }
    m_runs.erase(run, m_runs.end());
    return tail;
}

void AttributedText::coalesce()
{
    std::vector<Run> runs;
    runs.reserve(m_runs.size());
    for (Run &run : m_runs) {
        if (!runs.empty() && !run.attachment && !runs.back().attachment &&
            runs.back().format == run.format && runs.back().paragraph == run.paragraph)
            runs.back().length += run.length;
        else
            runs.push_back(std::move(run));
    }
    m_runs = std::move(runs);
}

void AttributedText::mergeCharFormat(qsizetype start, qsizetype length,
                                     const QTextCharFormat &format)
{
    changeRange(start, length, [&](Run &run) { run.format.merge(format); });
}

void AttributedText::setParagraphFormat(qsizetype start, qsizetype length,
                                        const QTextBlockFormat &paragraph)
{
    changeRange(start, length, [&](Run &run) { run.paragraph = paragraph; });
}

const AttributedText::Run *AttributedText::runAt(qsizetype pos) const
{
    if (pos < 0 || pos >= m_text.size())
        return nullptr;
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), pos,
                               [](qsizetype p, const Run &run) { return p < run.start; });
    return &*std::prev(it);
}

void AttributedText::insertInto(QTextCursor &cursor) const
{
    insertInto(cursor, 0, m_text.size());
}

namespace {
// Where the first paragraph break of a piece of document text ends, or -1.
qsizetype firstBreakEnd(const QString &piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            return i + 1;
    }
    return -1;
}
} // namespace

void AttributedText::insertInto(QTextCursor &cursor, qsizetype start, qsizetype length) const
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end =
        std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, m_text.size());
    if (start == end)
        return;
    const int begin = cursor.position();
    QTextDocument *document = cursor.document();
    cursor.beginEditBlock();
    // Each paragraph that starts inside the inserted text takes the paragraph format of the run at
    // its first character; one that began before the insertion keeps its own. A new paragraph
    // inherits the format of the paragraph it was split from, so setting the format where a run
    // starts a paragraph, and once more after a run's first break, gives every paragraph its
    // format without visiting each one.
    const auto startsParagraph = [&] {
        return cursor.atBlockStart() && cursor.position() >= begin;
    };
    auto run = m_runs.begin() + (runAt(start) - m_runs.data());
    for (; run != m_runs.end() && run->start < end; ++run) {
        if (run->attachment) {
            if (startsParagraph())
                cursor.setBlockFormat(run->paragraph);
            // The document finds the image under a name of its own; the address of the shared
            // attachment is unique while this text, and so the attachment, lives.
            const QUrl name(QStringLiteral("ulvo-attachment:%1")
                                .arg(reinterpret_cast<quintptr>(run->attachment.get()), 0, 16));
            document->addResource(QTextDocument::ImageResource, name, run->attachment->image);
            QTextImageFormat image;
            image.merge(run->format);
            image.setName(name.toString());
            image.setWidth(run->attachment->bounds.width());
            image.setHeight(run->attachment->bounds.height());
            cursor.insertImage(image);
            continue;
        }
        const qsizetype from = std::max(run->start, start);
        const QString piece = documentText(from, std::min(run->start + run->length, end) - from);
        qsizetype split = 0;
        if (!startsParagraph()) {
            split = firstBreakEnd(piece);
            if (split < 0) {
                cursor.insertText(piece, run->format);
                continue;
            }
            cursor.insertText(piece.left(split), run->format);
        }
        cursor.setBlockFormat(run->paragraph);
        if (split < piece.size())
            cursor.insertText(split == 0 ? piece : piece.mid(split), run->format);
    }
    cursor.endEditBlock();
}

QString AttributedText::documentText(qsizetype start, qsizetype length) const
{
    QString piece = m_text.mid(start, length);
    // A document breaks the paragraph once for CR LF; the CR becomes an invisible character of
    // its own, so that the document keeps one position for every character of the text.
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const qsizetype at = start + i;
        if (piece.at(i) == u'\r' && at + 1 < m_text.size() && m_text.at(at + 1) == u'\n')
            piece[i] = carriageReturnStandIn;
    }
    return piece;
}

std::unique_ptr<QTextDocument> AttributedText::toDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    insertInto(cursor);
    return document;
}

void AttributedText::setFont(QTextCharFormat &format, const QFont &font)
{
    const int decorations[] = {QTextFormat::TextUnderlineStyle, QTextFormat::FontOverline,
                               QTextFormat::FontStrikeOut};
    QVariant kept[std::size(decorations)];
    for (size_t i = 0; i < std::size(decorations); ++i)
        kept[i] = format.property(decorations[i]);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    for (size_t i = 0; i < std::size(decorations); ++i) {
        if (kept[i].isValid())
            format.setProperty(decorations[i], kept[i]);
        else
            format.clearProperty(decorations[i]);
    }
}

bool AttributedText::operator==(const AttributedText &other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const Run &a = m_runs[i];
        const Run &b = other.m_runs[i];
        if (a.start != b.start || a.length != b.length || a.format != b.format ||
            a.paragraph != b.paragraph || bool(a.attachment) != bool(b.attachment))
            return false;
        if (a.attachment && (a.attachment->bounds != b.attachment->bounds ||
                             a.attachment->image != b.attachment->image))
            return false;
    }
    return true;
}

} // namespace ulvo
