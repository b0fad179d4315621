#include "output/viewer/OutputTextStorage.h"

#include "editor/LongLinePieces.h"
#include "output/viewer/OutputCopy.h"
#include "output/viewer/OutputImageHandler.h"
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputWorkers.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ulvo {

namespace {

// A copy longer than this is read this many positions at a time, as many slices per turn of the
// event loop as fit in copyMilliseconds (a slice takes well under a millisecond).
constexpr int copySliceUnits = 16 * 1024;
constexpr qint64 copyMilliseconds = 5;

QTextBlockFormat softFormat(QTextBlockFormat format)
{
    format.setProperty(LongLinePieces::ContinuesLineProperty, true);
    return format;
}

bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

} // namespace

OutputTextStorage::OutputTextStorage(QObject *parent)
    : QObject(parent), m_document(new QTextDocument(this)),
      m_layout(new OutputLayoutManager(m_document))
{
    // The output is never edited by the user: no undo history to hold a second copy of it.
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentLayout(m_layout);
    OutputImageHandler::registerWith(m_document);
}

OutputTextStorage::~OutputTextStorage()
{
    finishCopies();
}

int OutputTextStorage::length() const
{
    return m_document->characterCount() - 1;
}

void OutputTextStorage::append(const AttributedText &text, bool tagLines)
{
    PendingAppend pending{text, 0, tagLines ? text.size() : 0};
    appendSlice(pending, text.size());
}

bool OutputTextStorage::appendSlice(PendingAppend &pending, qsizetype maxUnits)
{
    const bool first = pending.start < 0;
    if (first) {
        pending.start = length();
        if (pending.continuesLines)
            pending.nextLine = m_nextLine;
        if (!pending.cutsFound)
            findLongLines(pending);
    }
    // A piece that is in gives way to the next, and its memory goes with it.
    while (pending.done >= pending.text.size() && !pending.rest.empty()) {
        pending.offset += pending.text.size();
        freeOnOutputWorker(std::exchange(pending.text, std::move(pending.rest.front())));
        pending.rest.pop_front();
        pending.done = 0;
    }
    const AttributedText &text = pending.text;
    const qsizetype size = text.size();
    if (pending.done >= size)
        return true;

    qsizetype end = std::min(size, pending.done + std::max<qsizetype>(maxUnits, 1));
    if (end < size) {
        // Cut after a line break, so no paragraph is split between two slices. Only this slice
        // is searched: a long line has none for megabytes.
        const qsizetype lineEnd =
            QStringView(text.text()).mid(pending.done, end - pending.done).lastIndexOf(u'\n');
        if (lineEnd >= 0)
            end = pending.done + lineEnd + 1;
    }
    // Cuts before this slice went in with an earlier one, or with the lines shown ahead of it.
    while (pending.nextCut < pending.cuts.size() &&
           pending.cuts[pending.nextCut] < pending.offset + pending.done)
        ++pending.nextCut;

    if (pending.packLines && first && !m_document->lastBlock().text().isEmpty())
        pending.packLines = false; // its first line would join a paragraph numbered otherwise
    if (pending.packLines) {
        const int from = length();
        appendPacked(pending, end, first);
        m_nextLine = pending.nextLine;
        keepFolded(from);
        return pending.done >= size && pending.rest.empty();
    }

    const int from = length();
    QTextCursor cursor(m_document);
    // One edit for the whole slice: the layout hears of it once. Begun before the cursor is
    // placed, which would otherwise lay the paragraph there out to find the cursor's x.
    cursor.beginEditBlock();
    cursor.setPosition(from);
    // The slice goes in between the cuts of its long lines, a soft break at each.
    std::vector<qsizetype> cuts;
    for (qsizetype at = pending.done;;) {
        const bool cut = pending.nextCut < pending.cuts.size() &&
                         pending.cuts[pending.nextCut] - pending.offset < end;
        const qsizetype to = cut ? pending.cuts[pending.nextCut] - pending.offset : end;
        const int pieceStart = cursor.position();
        text.insertInto(cursor, at, to - at);
        if (!cuts.empty()) {
            // insertInto() gave the piece it began the paragraph format of its run.
            QTextCursor piece(m_document->findBlock(pieceStart));
            piece.setBlockFormat(softFormat(piece.blockFormat()));
        }
        if (!cut)
            break;
        ++pending.nextCut;
        cuts.push_back(to);
        noteSoftBreak(cursor.position());
        cursor.insertBlock(softFormat(cursor.blockFormat()), cursor.charFormat());
        at = to;
    }
    markLongLines(cursor, pending, from, end, cuts);
    cursor.endEditBlock();

    // Remember the characters the document shows differently.
    const QString &characters = text.text();
    auto nextCut = cuts.begin();
    for (qsizetype i = pending.done; i < end; ++i) {
        while (nextCut != cuts.end() && *nextCut <= i)
            ++nextCut;
        const QChar c = characters.at(i);
        if (c == u'\r' || c == QChar::ParagraphSeparator)
            m_originals.emplace(int(from + i - pending.done + (nextCut - cuts.begin())), c);
    }

    // Paragraphs that start in this piece get their number within the append (or no number);
    // one that started earlier keeps its own, and so does a piece of a long line. The empty
    // paragraph after a final break is the next append's.
    const int to = length();
    QTextBlock block = m_document->findBlock(from);
    if (block.position() < from)
        block = block.next();
    for (; block.isValid() && block.position() < to; block = block.next()) {
        if (LongLinePieces::continuesLine(block)) {
            block.setUserState(block.previous().userState());
            continue;
        }
        const qsizetype offset =
            block.position() - pending.start - softBreaksBetween(pending.start, block.position());
        const bool tagged = offset >= pending.tagFrom && offset < pending.tagTo;
        block.setUserState(tagged ? pending.nextLine++ : -1);
    }
    if (block.isValid())
        block.setUserState(-1);
    noteLineNumber(pending.nextLine - 1);
    m_nextLine = pending.nextLine;
    pending.done = end;
    keepFolded(from);
    return pending.done >= size && pending.rest.empty();
}

void OutputTextStorage::keepFolded(int from)
{
    // A block folded while its rendering still comes in hides what follows too.
    const PrintedBlock *printed = printedBlockAt(from);
    if (!printed || !printed->block.hidden)
        return;
    const int end = std::min(length(), printed->start + printed->length);
    QTextBlock block = m_document->findBlock(from);
    if (block.position() < from)
        block = block.next();
    for (; block.isValid() && block.position() < end; block = block.next())
        block.setVisible(false);
    if (end > from)
        m_document->markContentsDirty(from, end - from);
}

void OutputTextStorage::noteLineNumber(int number)
{
    if (number <= m_largestLineNumber)
        return;
    const bool widened =
        QString::number(number).size() > QString::number(m_largestLineNumber).size();
    m_largestLineNumber = number;
    if (widened)
        emit lineNumbersWidened();
}

void OutputTextStorage::removeTail(int position)
{
    if (position < 0 || position >= length())
        return;
    finishCopies();
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_originals.erase(m_originals.lower_bound(position), m_originals.end());
    m_softBreaks.erase(std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), position),
                       m_softBreaks.end());
}

bool OutputTextStorage::canPackLines(const AttributedText &text)
{
    const auto &runs = text.runs();
    if (std::any_of(runs.begin(), runs.end(), [&](const AttributedText::Run &run) {
            return run.attachment || run.paragraph != runs.front().paragraph;
        }))
        return false;
    const QString &characters = text.text();
    bool lf = false;
    bool crlf = false;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar c = characters[i];
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
        if (c == u'\r' && (i + 1 == characters.size() || characters[i + 1] != u'\n'))
            return false; // a lone CR
        if (c == u'\n')
            (i > 0 && characters[i - 1] == u'\r' ? crlf : lf) = true;
    }
    return !(lf && crlf);
}

void OutputTextStorage::cutIntoPieces(PendingAppend &pending, qsizetype pieceUnits)
{
    AttributedText &text = pending.text;
    std::vector<AttributedText> pieces;
    while (text.size() > pieceUnits + pieceUnits / 2) {
        // After a line break near the piece's length, so a CR LF stays together; a line with no
        // break for that long is cut anywhere but inside a surrogate pair.
        const QString &characters = text.text();
        const qsizetype from = characters.size() - pieceUnits;
        const qsizetype breakAt = QStringView(characters)
                                      .mid(from - pieceUnits / 2, pieceUnits / 2 + 1)
                                      .lastIndexOf(u'\n');
        qsizetype cut = breakAt < 0 ? -1 : from - pieceUnits / 2 + breakAt + 1;
        if (cut <= from - pieceUnits / 2)
            cut = characters[from].isLowSurrogate() ? from - 1 : from;
        pieces.push_back(text.takeFrom(cut));
    }
    pending.rest.insert(pending.rest.begin(), std::make_move_iterator(pieces.rbegin()),
                        std::make_move_iterator(pieces.rend()));
}

void OutputTextStorage::markLongLines(QTextCursor &cursor, const PendingAppend &pending, int from,
                                      qsizetype end, const std::vector<qsizetype> &cuts)
{
    // A long line's glyphs are laid out plainly: Qt's shaping, which ligatures and contextual
    // forms of the code font call for, costs many times the rest of laying a piece out, and a
    // long line is mostly read a screen at a time.
    const auto position = [&](qsizetype unit) {
        const auto before = std::lower_bound(cuts.begin(), cuts.end(), unit) - cuts.begin();
        return from + int(unit - pending.done + before);
    };
    QTextCharFormat plain;
    plain.setFontStyleStrategy(QFont::PreferNoShaping);
    for (const auto &[lineStart, lineEnd] : pending.longLines) {
        const qsizetype start = std::max(lineStart - pending.offset, pending.done);
        const qsizetype stop = std::min(lineEnd - pending.offset, end);
        if (start >= stop)
            continue;
        cursor.setPosition(position(start));
        cursor.setPosition(position(stop), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(plain);
    }
}

void OutputTextStorage::findLongLines(PendingAppend &pending)
{
    pending.cuts.clear();
    pending.longLines.clear();
    pending.nextCut = 0;
    pending.cutsFound = true;
    // The text and the pieces after it, as one run of units from `pending.offset` on.
    std::vector<const QString *> parts{&pending.text.text()};
    std::vector<qsizetype> partStarts{0};
    for (const AttributedText &piece : pending.rest) {
        partStarts.push_back(partStarts.back() + parts.back()->size());
        parts.push_back(&piece.text());
    }
    const auto unitsAt = [&](qsizetype at, qsizetype count) {
        QString units;
        units.reserve(count);
        auto part = size_t(std::upper_bound(partStarts.begin(), partStarts.end(), at) -
                           partStarts.begin() - 1);
        for (; part < parts.size() && units.size() < count; ++part) {
            const qsizetype from = std::max<qsizetype>(at - partStarts[part], 0);
            units += QStringView(*parts[part]).mid(from, count - units.size());
        }
        return units;
    };
    const auto cutLine = [&](qsizetype from, qsizetype to) {
        if (to - from <= LongLinePieces::splitLength)
            return;
        pending.longLines.emplace_back(pending.offset + from, pending.offset + to);
        while (LongLinePieces::needsCut(to - from)) {
            from += LongLinePieces::cutPoint(unitsAt(from, LongLinePieces::pieceLength));
            pending.cuts.push_back(pending.offset + from);
        }
    };
    qsizetype lineStart = 0;
    for (size_t part = 0; part < parts.size(); ++part) {
        const QString &units = *parts[part];
        for (qsizetype i = 0; i < units.size(); ++i) {
            if (endsParagraph(units[i])) {
                cutLine(lineStart, partStarts[part] + i);
                lineStart = partStarts[part] + i + 1;
            }
        }
    }
    cutLine(lineStart, partStarts.back() + parts.back()->size());
}

void OutputTextStorage::appendPacked(PendingAppend &pending, qsizetype end, bool first)
{
    const AttributedText &text = pending.text;
    const QString &characters = text.text();
    const qsizetype size = text.size();
    const bool tagged = pending.tagTo > pending.tagFrom;

    const int from = length();
    std::vector<qsizetype> cuts;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    if (first) {
        cursor.setBlockFormat(text.runs().front().paragraph);
        cursor.block().setUserState(tagged ? pending.nextLine : -1);
        m_packed.push_back({from, from});
    }
    // Most line breaks become line separators. The others break the paragraph through
    // insertBlock(): a break inserted as text would leave its character behind in the
    // document's buffer, and the document copies its whole buffer to drop such characters
    // once they add up.
    for (const AttributedText::Run &run : text.runs()) {
        const qsizetype runFrom = std::max(run.start, pending.done);
        const qsizetype runTo = std::min(run.start + run.length, end);
        if (runFrom >= runTo)
            continue;
        QString part = characters.mid(runFrom, runTo - runFrom);
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (pending.nextCut < pending.cuts.size() &&
                pending.cuts[pending.nextCut] - pending.offset == runFrom + i) {
                // A long line goes on in a paragraph of its own, numbered as its line.
                ++pending.nextCut;
                if (i > lineStart)
                    cursor.insertText(part.mid(lineStart, i - lineStart), run.format);
                noteSoftBreak(cursor.position());
                cuts.push_back(runFrom + i);
                cursor.insertBlock(softFormat(run.paragraph), run.format);
                cursor.block().setUserState(tagged ? pending.nextLine : -1);
                pending.linesInParagraph = 0;
                pending.unitsInParagraph = 0;
                lineStart = i;
            }
            ++pending.unitsInParagraph;
            if (part[i] == u'\r') {
                // Only ever before LF here: kept as an invisible character, given back by text().
                part[i] = AttributedText::carriageReturnStandIn;
                m_packed.back().crlf = true;
                continue;
            }
            if (part[i] != u'\n')
                continue;
            ++pending.nextLine;
            // The last break stays one, so the text ends its paragraph as it would unpacked.
            const bool last = pending.rest.empty() && runFrom + i == size - 1;
            if (!last && ++pending.linesInParagraph < linesPerParagraph &&
                pending.unitsInParagraph < unitsPerParagraph) {
                part[i] = QChar::LineSeparator;
                continue;
            }
            pending.linesInParagraph = 0;
            pending.unitsInParagraph = 0;
            if (i > lineStart)
                cursor.insertText(part.mid(lineStart, i - lineStart), run.format);
            cursor.insertBlock(run.paragraph, run.format);
            // The empty paragraph after the final break is the next append's.
            cursor.block().setUserState(tagged && !last ? pending.nextLine : -1);
            lineStart = i + 1;
        }
        if (lineStart < part.size())
            cursor.insertText(part.mid(lineStart), run.format);
    }
    markLongLines(cursor, pending, from, end, cuts);
    cursor.endEditBlock();
    m_packed.back().second = from + int(end - pending.done + qsizetype(cuts.size()));
    // The line after the last break is numbered only once it has characters.
    if (tagged)
        noteLineNumber(pending.nextLine - (characters.at(end - 1) == u'\n' ? 1 : 0));
    pending.done = end;
}

void OutputTextStorage::clear()
{
    finishCopies();
    m_document->clear();
    m_blocks.clear();
    m_blocksByTitle.clear();
    m_notices.clear();
    m_originals.clear();
    m_packed.clear();
    m_softBreaks.clear();
    m_largestLineNumber = 0;
    m_nextLine = 1;
    emit cleared();
}

int OutputTextStorage::lineNumberAtCharIndex(int position) const
{
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || block.userState() <= 0)
        return 0;
    // Text appended after packed lines can join their last paragraph, and its last line.
    if (!isPacked(block.position()))
        return block.userState();
    const QString text = block.text();
    const auto before =
        text.begin() + std::min<qsizetype>(position - block.position(), text.size());
    return block.userState() + int(std::count(text.begin(), before, QChar(QChar::LineSeparator)));
}

bool OutputTextStorage::isPacked(int position) const
{
    auto it = std::upper_bound(m_packed.begin(), m_packed.end(), position,
                               [](int p, const PackedRange &range) { return p < range.first; });
    return it != m_packed.begin() && position < std::prev(it)->second;
}

QString OutputTextStorage::text(int start, int length) const
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    // Read paragraph by paragraph, not through a cursor: placing a cursor lays out the
    // paragraph it lands in, and a copy read in slices would lay out two pieces of a long line
    // for each slice.
    QString text;
    text.reserve(length);
    const int end = start + length;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        if (to > from)
            text += QStringView(block.text()).mid(from, to - from);
        if (block.position() + block.length() <= end)
            text += u'\n';
    }
    // Packed text holds no line separator of its own: each one was a line break.
    auto packed = std::upper_bound(m_packed.begin(), m_packed.end(), start,
                                   [](int p, const PackedRange &range) { return p < range.first; });
    if (packed != m_packed.begin())
        --packed;
    // Read and written in place: a copy of a whole body passes here.
    QChar *characters = text.data();
    // Whether the document breaks a line right after `i`, which may lie past the text read.
    const auto breakFollows = [&](int i) {
        const QChar next =
            i + 1 < text.size() ? characters[i + 1] : m_document->characterAt(start + i + 1);
        return next == u'\n' || next == QChar::LineSeparator || next == QChar::ParagraphSeparator;
    };
    for (; packed != m_packed.end() && packed->first < start + length; ++packed) {
        const int from = std::max(packed->first, start) - start;
        const int to = std::min(packed->second, start + length) - start;
        for (int i = from; i < to; ++i) {
            if (characters[i] == QChar::LineSeparator)
                characters[i] = u'\n';
            else if (packed->crlf && characters[i] == AttributedText::carriageReturnStandIn &&
                     breakFollows(i))
                characters[i] = u'\r';
        }
    }
    for (auto it = m_originals.lower_bound(start);
         it != m_originals.end() && it->first < start + length; ++it)
        characters[it->first - start] = it->second;
    // Soft breaks are no characters of the text.
    auto soft = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), start);
    const auto softEnd = std::lower_bound(soft, m_softBreaks.end(), start + length);
    if (soft != softEnd) {
        qsizetype kept = *soft - start;
        for (; soft != softEnd; ++soft) {
            const qsizetype from = *soft - start + 1;
            const qsizetype to =
                std::next(soft) != softEnd ? *std::next(soft) - start : text.size();
            std::copy(characters + from, characters + to, characters + kept);
            kept += to - from;
        }
        text.truncate(kept);
    }
    return text;
}

QMimeData *OutputTextStorage::copyOf(int start, int length)
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    if (length <= copySliceUnits) {
        auto *data = new QMimeData;
        data->setText(text(start, length));
        return data;
    }
    auto *copy = new OutputCopy(this, start, length);
    m_copies.emplace_back(copy);
    if (!m_copyScheduled) {
        m_copyScheduled = true;
        QTimer::singleShot(0, this, &OutputTextStorage::readCopies);
    }
    return copy;
}

bool OutputTextStorage::isCopying() const
{
    return std::any_of(m_copies.begin(), m_copies.end(), [](const QPointer<OutputCopy> &copy) {
        return copy && !copy->isComplete();
    });
}

void OutputTextStorage::readCopies()
{
    m_copyScheduled = false;
    QElapsedTimer timer;
    timer.start();
    while (!m_copies.empty() && timer.elapsed() < copyMilliseconds) {
        if (!m_copies.front() || m_copies.front()->readSlice(copySliceUnits))
            m_copies.erase(m_copies.begin());
    }
    if (!m_copies.empty()) {
        m_copyScheduled = true;
        QTimer::singleShot(0, this, &OutputTextStorage::readCopies);
    }
}

void OutputTextStorage::finishCopies()
{
    for (const QPointer<OutputCopy> &copy : m_copies) {
        if (copy)
            copy->finish();
    }
    m_copies.clear();
}

std::vector<int> OutputTextStorage::softBreaks(int start, int length) const
{
    const auto from = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), start);
    const auto to = std::lower_bound(from, m_softBreaks.end(), start + length);
    std::vector<int> breaks;
    breaks.reserve(size_t(to - from));
    for (auto it = from; it != to; ++it)
        breaks.push_back(*it - start);
    return breaks;
}

int OutputTextStorage::positionAfter(int position, int units) const
{
    int end = position + units;
    for (auto soft = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), position);
         soft != m_softBreaks.end() && *soft < end; ++soft)
        ++end;
    return end;
}

int OutputTextStorage::softBreaksBetween(int from, int to) const
{
    const auto first = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), from);
    return int(std::lower_bound(first, m_softBreaks.end(), to) - first);
}

void OutputTextStorage::noteSoftBreak(int position)
{
    m_softBreaks.push_back(position);
    // Only the block being appended can hold the end of the text.
    if (!m_blocks.empty() && m_blocks.back().start <= position &&
        position < m_blocks.back().start + m_blocks.back().length)
        ++m_blocks.back().length;
}

QTextCursor OutputTextStorage::find(const QString &text, int from,
                                    QTextDocument::FindFlags flags) const
{
    if (text.isEmpty())
        return {};
    const bool backward = flags & QTextDocument::FindBackward;
    const Qt::CaseSensitivity sensitivity =
        flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The cursor stands between characters: searching backward leaves out the one after it.
    const int position = backward ? from - 1 : from;
    if (position < 0)
        return {};
    QTextBlock block = m_document->findBlock(position);
    qsizetype offset = position - block.position();
    if (backward && offset == block.length() - 1)
        --offset; // not the paragraph's end
    for (; block.isValid(); block = backward ? block.previous() : block.next()) {
        // A match may run on into the pieces after this one; the character after it decides a
        // whole word, so one more is read.
        QString units = block.text();
        const qsizetype own = units.size();
        for (QTextBlock next = block.next();
             units.size() - own < text.size() && LongLinePieces::continuesLine(next);
             next = next.next())
            units += QStringView(next.text()).left(text.size() - (units.size() - own));
        units.replace(QChar::Nbsp, u' ');
        QChar before;
        if (LongLinePieces::continuesLine(block) && block.previous().length() > 1)
            before = block.previous().text().back();
        while (offset >= 0 && offset <= own) {
            const qsizetype at = backward ? units.lastIndexOf(text, offset, sensitivity)
                                          : units.indexOf(text, offset, sensitivity);
            // A match that starts in the next piece is that piece's.
            if (at < 0 || at >= own)
                break;
            if (flags & QTextDocument::FindWholeWords) {
                const QChar previous = at > 0 ? units[at - 1] : before;
                const qsizetype end = at + text.size();
                if (previous.isLetterOrNumber() ||
                    (end < units.size() && units[end].isLetterOrNumber())) {
                    offset = backward ? at - 1 : at + 1;
                    continue;
                }
            }
            const int start = block.position() + int(at);
            QTextCursor found(m_document);
            found.setPosition(start);
            found.setPosition(positionAfter(start, int(text.size())), QTextCursor::KeepAnchor);
            return found;
        }
        offset = backward ? block.previous().length() - 2 : 0;
    }
    return {};
}

void OutputTextStorage::addPrintedBlock(const PrintedBlock &block)
{
    m_blocksByTitle.insert(block.titleStart, qsizetype(m_blocks.size()));
    m_blocks.push_back(block);
}

const OutputTextStorage::PrintedBlock *OutputTextStorage::printedBlockAt(int position) const
{
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), position,
                               [](int p, const PrintedBlock &b) { return p < b.start; });
    if (it == m_blocks.begin())
        return nullptr;
    --it;
    return position < it->start + it->length ? &*it : nullptr;
}

const OutputTextStorage::PrintedBlock *
OutputTextStorage::printedBlockWithTitleAt(int position) const
{
    const auto it = m_blocksByTitle.constFind(position);
    return it == m_blocksByTitle.constEnd() ? nullptr : &m_blocks[size_t(*it)];
}

const OutputTextStorage::PrintedBlock *OutputTextStorage::printedBlock(const QString &tag) const
{
    const auto it = std::find_if(m_blocks.begin(), m_blocks.end(),
                                 [&](const PrintedBlock &b) { return b.block.tag == tag; });
    return it == m_blocks.end() ? nullptr : &*it;
}

bool OutputTextStorage::setBlockHidden(const QString &tag, bool hidden)
{
    auto it = std::find_if(m_blocks.begin(), m_blocks.end(),
                           [&](const PrintedBlock &b) { return b.block.tag == tag; });
    if (it == m_blocks.end())
        return false;
    it->block.hidden = hidden;
    if (it->length == 0)
        return true;
    // Every paragraph that starts inside the rendering, its last line break included; a
    // rendering that still comes in has only part of it in the text yet.
    const int end = std::min(it->start + it->length, length());
    for (QTextBlock block = m_document->findBlock(it->start);
         block.isValid() && block.position() < end; block = block.next())
        block.setVisible(!hidden);
    if (end > it->start)
        m_document->markContentsDirty(it->start, end - it->start);
    return true;
}

void OutputTextStorage::addNotice(int lineStart, ErrorLevel level)
{
    m_notices.insert(lineStart, level);
}

std::optional<ErrorLevel> OutputTextStorage::noticeAt(int lineStart) const
{
    const auto it = m_notices.constFind(lineStart);
    if (it == m_notices.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace ulvo
