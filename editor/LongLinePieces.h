#pragma once

#include <QString>
#include <QTextFormat>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace ulvo {

// Very long lines held as several blocks of one document.
//
// Qt lays a block out whole, and the cost of that grows faster than the block's length: a
// minified 5 MB JSON in one block takes seconds per keystroke. A line longer than `splitLength`
// is therefore held as pieces of about `pieceLength` units, each a block of its own whose block
// format marks the break before it as soft. Soft breaks are no characters of the text: `text()`,
// offsets, copying and saving skip them, and the ruler gives a piece no number, as it gives a
// wrapped line's continuation none.
//
// Text with line breaks goes in through `insertText()`, which cuts long lines and keeps soft and
// hard breaks apart (QTextCursor::insertText gives every new block the format of the block it
// splits, so a line break typed into a piece would turn soft). `splitLongBlocks()` cuts what
// other edits left too long, as an edit of its own. Code that removes a selection which may start
// at a line's start calls `keepBreakBefore()` within the same edit block.
//
// Documents without long lines pay nothing: every lookup checks `hasPieces()` first.
class LongLinePieces
{
public:
    // Also the longest line the highlighter colours: lines held in pieces stay plain.
    static constexpr int splitLength = 20000;
    static constexpr int pieceLength = 4096;
    // Block format property: the break before this block is soft.
    static constexpr int ContinuesLineProperty = QTextFormat::UserProperty + 0x320;

    // Where the next piece of a long line ends, given the rest of the line from the piece's
    // start (at least one unit): after a token near `pieceLength`, never inside a surrogate pair.
    static int cutPoint(QStringView rest);
    // Whether this much of a long line is left to cut: a last piece may run to one and a half
    // pieces, so that no piece is a sliver.
    static bool needsCut(qsizetype remaining);

    static bool hasPieces(const QTextDocument &document);
    // The break before `block` is soft.
    static bool continuesLine(const QTextBlock &block);
    // `block` is one piece of a long line.
    static bool isPiece(const QTextBlock &block);
    // The first and the last block of the line `block` belongs to.
    static QTextBlock lineStart(QTextBlock block);
    static QTextBlock lineEnd(QTextBlock block);

    // Inserts `text` (line feeds only) at the cursor, long lines in pieces.
    static void insertText(QTextCursor &cursor, const QString &text);
    // Cuts the blocks from `from`'s to `to`'s that are longer than `splitLength`, as one edit.
    // Returns whether it cut any.
    static bool splitLongBlocks(QTextDocument &document, int from, int to);
    // Qt gives a block whose start a removal took the format of the block the removal ended in;
    // this puts back whether the break before the block at `position` is soft (no change when
    // `position` is not a block's start or the break is already right).
    static void keepBreakBefore(QTextDocument &document, int position, bool soft);

    // The text between two document positions, lines joined by line feeds, soft breaks left out.
    static QString text(const QTextDocument &document, int from = 0, int to = -1);
    // Document positions to text offsets and back (a position right after a soft break is the
    // offset of the character after it).
    static int toTextOffset(const QTextDocument &document, int position);
    static int toDocumentPosition(const QTextDocument &document, int offset);
    // The number of `block`'s line, from 1; a piece has its line's number.
    static int lineNumber(const QTextBlock &block);
};

} // namespace ulvo
