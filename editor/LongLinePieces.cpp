/*
 * Cuts overlong lines into blocks and translates between those blocks and the unbroken text. A
 * flag in the block format is the sole record of a soft break; reading, line numbers and offset
 * conversion all derive from it. A child object of the document caches where the flagged blocks
 * are, and its mere presence tells that the document may hold pieces. It therefore has to be
 * attached before the first cut, which both cutting paths do.
 */
#include "editor/LongLinePieces.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <tuple>
#include <vector>

namespace ulvo {

namespace {

// A cut looks this far back from a piece's full length for a place between two tokens, so that
// finding a word rarely meets a soft break inside it.
constexpr int cutSearch = 512;

// Where the soft breaks of a document are, rebuilt when the document changed since.
class PieceIndex : public QObject
{
public:
    // The object name by which the index is found among the document's children.
    static constexpr const char *name = "ulvoLongLinePieces";

    explicit PieceIndex(QTextDocument *document) : QObject(document)
    {
        setObjectName(QLatin1String(name));
    }

    void refresh(const QTextDocument &document)
    {
        // The revision stands still while undo is off; the counts catch most edits then.
        const std::tuple key{document.revision(), document.blockCount(), document.characterCount()};
        // The initial key of -1s matches no real document, so the first call builds the lists.
        if (key == m_key)
            return;
        m_key = key;
        blockNumbers.clear();
        breakPositions.clear();
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
            if (LongLinePieces::continuesLine(block)) {
                blockNumbers.push_back(block.blockNumber());
                // A block's break is the separator character just before its first character.
                breakPositions.push_back(block.position() - 1);
            }
        }
    }

    std::vector<int> blockNumbers;
    // The document position of each soft break character, ascending.
    std::vector<int> breakPositions;

private:
    std::tuple<int, int, int> m_key{-1, -1, -1};
};

PieceIndex *pieceIndex(const QTextDocument &document)
{
    // PieceIndex has no Q_OBJECT, so the search is for a plain QObject by name and the cast
    // confirms the type. Nothing here deletes the index, so hasPieces() stays true even after the
    // last piece is edited away.
    return dynamic_cast<PieceIndex *>(
        document.findChild<QObject *>(QLatin1String(PieceIndex::name), Qt::FindDirectChildrenOnly));
}

const PieceIndex *refreshedIndex(const QTextDocument &document)
{
    PieceIndex *index = pieceIndex(document);
    if (index)
        index->refresh(document);
    return index;
}

void notePieces(QTextDocument &document)
{
    if (!pieceIndex(document))
        new PieceIndex(&document);
}

bool endsToken(QChar c)
{
    return c == u',' || c == u' ' || c == u'\t' || c == u';' || c == u'}' || c == u']' || c == u'>';
}

QTextBlockFormat softFormat(QTextBlockFormat format)
{
    format.setProperty(LongLinePieces::ContinuesLineProperty, true);
    return format;
}

QTextBlockFormat hardFormat(QTextBlockFormat format)
{
    format.clearProperty(LongLinePieces::ContinuesLineProperty);
    return format;
}

// Inserts one line (no line feed) at the cursor, cut into pieces when it is long.
void insertLine(QTextCursor &cursor, QStringView line)
{
    if (line.size() <= LongLinePieces::splitLength) {
        cursor.insertText(line.toString());
        return;
    }
    notePieces(*cursor.document());
    const QTextBlockFormat soft = softFormat(cursor.blockFormat());
    // Without token ends to cut at, a line of 20001 units becomes four pieces of 4096 and a last
    // one of 3617.
    while (LongLinePieces::needsCut(line.size())) {
        const int cut = LongLinePieces::cutPoint(line);
        cursor.insertText(line.left(cut).toString());
        cursor.insertBlock(soft);
        line = line.mid(cut);
    }
    cursor.insertText(line.toString());
}

} // namespace

int LongLinePieces::cutPoint(QStringView text)
{
    const int length = int(std::min<qsizetype>(text.size(), pieceLength));
    // Tries cuts from 4096 down to 3585 for a full window, so a piece is never much shorter than
    // intended. The cut goes after the token's end character, which stays in the earlier piece.
    for (int at = length; at > length - cutSearch && at > 0; --at) {
        if (endsToken(text[at - 1]))
            return at;
    }
    // No token end was found: cut at full length, or one unit earlier when that would part a
    // surrogate pair.
    return text[length - 1].isHighSurrogate() ? length - 1 : length;
}

bool LongLinePieces::needsCut(qsizetype remaining)
{
    // At 6144 units the rest stays whole; at 6145 it is cut, leaving about 2049 for the last
    // piece.
    return remaining > pieceLength + pieceLength / 2;
}

bool LongLinePieces::hasPieces(const QTextDocument &document)
{
    return pieceIndex(document) != nullptr;
}

bool LongLinePieces::continuesLine(const QTextBlock &block)
{
    return block.isValid() && block.blockFormat().boolProperty(ContinuesLineProperty);
}

bool LongLinePieces::isPiece(const QTextBlock &block)
{
    // The first piece of a line carries no flag itself; only the block after it shows that the
    // line goes on.
    return continuesLine(block) || continuesLine(block.next());
}

QTextBlock LongLinePieces::lineStart(QTextBlock block)
{
    while (continuesLine(block))
        block = block.previous();
    return block;
}

QTextBlock LongLinePieces::lineEnd(QTextBlock block)
{
    // The block after the last one is invalid and counts as not continuing, which ends the walk.
    while (continuesLine(block.next()))
        block = block.next();
    return block;
}

void LongLinePieces::insertText(QTextCursor &cursor, const QString &text)
{
    cursor.beginEditBlock();
    // Read before the removal, which can change the format of the block at the selection's start.
    // The edit block makes removal, repair, insertion and cutting one undo step.
    const bool soft = continuesLine(cursor.document()->findBlock(cursor.selectionStart()));
    cursor.removeSelectedText();
    const int from = cursor.position();
    keepBreakBefore(*cursor.document(), from, soft);
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    if (longest <= splitLength && !continuesLine(cursor.block()) &&
        !continuesLine(cursor.block().next())) {
        // Qt's own insertion keeps the breaks hard when the cursor is outside a long line.
        cursor.insertText(text);
    } else {
        // Taken once, with the soft flag cleared, so that line feeds inserted into a piece start
        // real lines.
        const QTextBlockFormat hard = hardFormat(cursor.blockFormat());
        qsizetype start = 0;
        for (;;) {
            qsizetype end = text.indexOf(u'\n', start);
            insertLine(cursor, QStringView(text).mid(start, (end < 0 ? text.size() : end) - start));
            if (end < 0)
                break;
            cursor.insertBlock(hard);
            start = end + 1;
        }
    }
    // The first and the last line joined text that was there.
    splitLongBlocks(*cursor.document(), from, cursor.position());
    cursor.endEditBlock();
}

bool LongLinePieces::splitLongBlocks(QTextDocument &document, int from, int to)
{
    QTextBlock block = document.findBlock(from);
    const QTextBlock last = document.findBlock(to);
    const int lastNumber = last.isValid() ? last.blockNumber() : document.blockCount() - 1;
    bool cut = false;
    QTextCursor cursor(&document);
    while (block.isValid() && block.blockNumber() <= lastNumber) {
        // A block's length includes its separator, hence the 1 taken off here and below.
        if (block.length() - 1 <= splitLength) {
            block = block.next();
            continue;
        }
        // The edit block opens at the first cut, so a call that finds nothing to cut leaves the
        // undo history alone.
        if (!cut) {
            notePieces(document);
            cursor.beginEditBlock();
            cut = true;
        }
        const QTextBlockFormat soft = softFormat(block.blockFormat());
        // Reads only a window at each cut: the block's whole text may be megabytes.
        while (needsCut(block.length() - 1)) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + pieceLength, QTextCursor::KeepAnchor);
            const int at = block.position() + cutPoint(cursor.selectedText());
            cursor.setPosition(at);
            cursor.insertBlock(soft);
            // Goes on with the newly made block, which holds the rest of the line.
            block = cursor.block();
        }
        block = block.next();
    }
    if (cut)
        cursor.endEditBlock();
    return cut;
}

void LongLinePieces::keepBreakBefore(QTextDocument &document, int position, bool soft)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || block.position() != position || continuesLine(block) == soft)
        return;
    QTextCursor cursor(block);
    // Changes the soft flag alone; the block keeps its other formatting.
    cursor.setBlockFormat(soft ? softFormat(block.blockFormat()) : hardFormat(block.blockFormat()));
}

QString LongLinePieces::text(const QTextDocument &document, int from, int to)
{
    // The document's character count includes the final block's separator, which is not part of
    // the text.
    const int end = to < 0 ? document.characterCount() - 1 : to;
    QString result;
    if (end <= from)
        return result;
    if (!hasPieces(document)) {
        if (from == 0 && to < 0) {
            result = document.toRawText();
        } else {
            QTextCursor cursor(const_cast<QTextDocument *>(&document));
            cursor.setPosition(from);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            result = cursor.selectedText();
        }
        result.replace(QChar::ParagraphSeparator, u'\n');
        return result;
    }
    result.reserve(end - from);
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        const int start = block.position();
        if (start > end)
            break;
        // A break belongs to the range only when its block starts after `from`. Blocks "abc", soft
        // "def" and hard "g" read as "abcdef\ng".
        if (start > from && !continuesLine(block))
            result += u'\n';
        const int s = std::max(from, start) - start;
        const int e = std::min(end, start + block.length() - 1) - start;
        if (e > s)
            result += QStringView(block.text()).mid(s, e - s);
    }
    return result;
}

// Subtracts the soft breaks that lie before the position. With one at position 3, both 3 and 4
// give offset 3, and 5 gives 4.
int LongLinePieces::toTextOffset(const QTextDocument &document, int position)
{
    const PieceIndex *index = refreshedIndex(document);
    if (!index)
        return position;
    const auto &breaks = index->breakPositions;
    return position -
           int(std::lower_bound(breaks.begin(), breaks.end(), position) - breaks.begin());
}

int LongLinePieces::toDocumentPosition(const QTextDocument &document, int offset)
{
    const PieceIndex *index = refreshedIndex(document);
    if (!index)
        return offset;
    const auto &breaks = index->breakPositions;
    int k = 0;
    // Break k sits at text offset breaks[k] - k, as k earlier breaks are not counted. With a break
    // at position 3, offset 4 gives 5, while offset 3 gives 3, the end of the earlier piece rather
    // than the start of the next.
    while (k < int(breaks.size()) && breaks[k] - k < offset)
        ++k;
    return offset + k;
}

int LongLinePieces::lineNumber(const QTextBlock &block)
{
    const int number = block.blockNumber();
    const PieceIndex *index = block.document() ? refreshedIndex(*block.document()) : nullptr;
    if (!index)
        return number + 1;
    const auto &soft = index->blockNumbers;
    // Soft blocks up to and including this one are taken off: if block 1 of three is soft, the
    // blocks are numbered 1, 1 and 2.
    return number + 1 - int(std::upper_bound(soft.begin(), soft.end(), number) - soft.begin());
}

} // namespace ulvo
