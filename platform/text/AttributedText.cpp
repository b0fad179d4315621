#include "platform/text/AttributedText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    if (!m_runs.empty() && m_runs.back().format == format && m_runs.back().paragraph == paragraph)
        m_runs.back().length += text.size();
    else
        m_runs.push_back(Run{m_text.size(), text.size(), format, paragraph});
    m_text += text;
    return *this;
}

AttributedText &AttributedText::append(const AttributedText &other)
{
    for (const Run &run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.format, run.paragraph);
    return *this;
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
    const int begin = cursor.position();
    cursor.beginEditBlock();
    for (const Run &run : m_runs)
        cursor.insertText(m_text.mid(run.start, run.length), run.format);

    // Every line feed became one block separator, so document positions still match text
    // offsets from `begin`.
    QTextDocument *document = cursor.document();
    QTextCursor paragraphCursor(document);
    for (QTextBlock block = document->findBlock(begin); block.isValid(); block = block.next()) {
        // A paragraph that began before the insertion keeps its own format.
        if (block.position() < begin)
            continue;
        const Run *run = runAt(block.position() - begin);
        if (!run)
            break;
        paragraphCursor.setPosition(block.position());
        paragraphCursor.setBlockFormat(run->paragraph);
    }
    cursor.endEditBlock();
}

std::unique_ptr<QTextDocument> AttributedText::toDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    insertInto(cursor);
    return document;
}

bool AttributedText::operator==(const AttributedText &other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const Run &a = m_runs[i];
        const Run &b = other.m_runs[i];
        if (a.start != b.start || a.length != b.length || a.format != b.format ||
            a.paragraph != b.paragraph)
            return false;
    }
    return true;
}

} // namespace ulvo
