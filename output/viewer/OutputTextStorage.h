#pragma once

#include "base/Error.h"
#include "output/viewer/ContentBlock.h"
#include "platform/text/AttributedText.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include <deque>
#include <map>
#include <optional>
#include <vector>

class QMimeData;
class QTextBlock;

namespace ulvo {

class OutputCopy;
class OutputLayoutManager;

// The output's text: a read-only QTextDocument that only grows at its end (until it is cleared),
// and the records the viewer keeps beside it. Positions are document positions, which are the
// positions of the styled text that was appended (one per UTF-16 unit), plus one for each break
// between the pieces of a long line (below).
//
// - Line tags: every paragraph of a tagged append carries its number within that append (1, 2,
//   3 ...) as the block's user state; later format changes never renumber it.
// - Printed blocks: each payload's rendering with its ContentBlock, the start of its header line
//   and whether wrapped lines are indented.
// - Notices: the message line of each issue and its level.
// - Original characters: the document shows a CR of CR LF as U+200B and every break as a
//   paragraph separator; text(), which copying and highlighting read, gives the appended
//   characters back.
// - Packed lines: a big rendering would cost a paragraph (and, once laid out, a text layout)
//   per line, which multiplies its memory many times over and makes the plain-text layout's
//   scans of every paragraph slow. Its lines are packed instead, up to linesPerParagraph of them
//   per paragraph, separated by U+2028; each paragraph's user state numbers its first line and
//   text() gives the separators back as LF. A text whose every break is CR LF packs too: its
//   CRs stay in the document as U+200B, and text() gives them back before each break.
// - Long lines: Qt lays a paragraph out whole, each time it is shown and each time it grows,
//   at a cost that grows faster than its length (a line of a megabyte took minutes to come in).
//   A line longer than LongLinePieces::splitLength is held in pieces of about
//   LongLinePieces::pieceLength units instead, each a paragraph whose format marks the break
//   before it as soft (LongLinePieces::ContinuesLineProperty). A soft break is a position of
//   the document but no character of the text: text() leaves it out, a piece has the number
//   of its line (the strip shows none), and find() matches across it. A long line's text is
//   also marked to be laid out without shaping, which costs many times the rest of a layout.
//
// Long texts go in piece by piece: beginAppend() then appendSlice() until it answers true, so the
// main thread never stalls on one big append. Main thread only.
class OutputTextStorage : public QObject
{
    Q_OBJECT

public:
    // Packed paragraphs stay small enough to lay out within a frame.
    static constexpr int linesPerParagraph = 64;
    static constexpr qsizetype unitsPerParagraph = 4 * 1024;

    struct PrintedBlock
    {
        ContentBlock block;
        int titleStart = 0;
        int start = 0;
        int length = 0;
        bool indentEnabled = false;
    };

    explicit OutputTextStorage(QObject *parent = nullptr);
    ~OutputTextStorage() override;

    QTextDocument *document() const { return m_document; }
    OutputLayoutManager *layoutManager() const { return m_layout; }
    int length() const;

    // Appends the whole text at once; with `tagLines` its lines are numbered from 1.
    void append(const AttributedText &text, bool tagLines = false);

    // An append in progress: the text, the part of it whose lines are numbered, and how far it
    // got. A big text comes in pieces (inPieces()): `text` is the piece going in, `rest` the
    // pieces after it, and each piece is freed as soon as it is in.
    struct PendingAppend
    {
        AttributedText text;
        qsizetype tagFrom = 0;
        qsizetype tagTo = 0;
        // How far into `text`, and how many units of the append came before it. Units of the
        // first piece that are already in the text (shown ahead of the rest) are skipped by
        // starting with `done` past them.
        qsizetype done = 0;
        qsizetype offset = 0;
        std::deque<AttributedText> rest = {};
        int nextLine = 1;
        // Its lines are numbered on from where the append before it left off, whose last
        // break it follows (the rest of a text whose first lines went in on their own).
        bool continuesLines = false;
        // Where the text starts in the document, once its first piece is in.
        int start = -1;
        // Lines go in packed: a few hundred of them share one paragraph, separated by line
        // separators (see canPackLines()). The whole text is numbered or none of it.
        bool packLines = false;
        int linesInParagraph = 0;
        qsizetype unitsInParagraph = 0;
        // Where long lines are cut into pieces: offsets into the whole append (like `offset`),
        // ascending, each the first unit of a piece after a soft break (see findLongLines()).
        std::vector<qsizetype> cuts = {};
        // The long lines themselves, [start, end) in the same offsets.
        std::vector<std::pair<qsizetype, qsizetype>> longLines = {};
        bool cutsFound = false;
        size_t nextCut = 0;
    };
    // Whether a text's lines can share paragraphs without changing how it shows, numbers, folds
    // or copies: one paragraph format throughout, no images, and every break LF or every break
    // CR LF (no lone CR, paragraph or line separator). Reads the whole text: call it where it is
    // made.
    static bool canPackLines(const AttributedText &text);
    // Cuts `text` into pieces of about `pieceUnits` after line breaks, from its end, so it is
    // never held twice; the pieces go into `pending`. Call it where the text is made.
    static void cutIntoPieces(PendingAppend &pending, qsizetype pieceUnits);
    // Finds where the lines of `pending` that are too long for one paragraph are cut into
    // pieces. Reads the whole text: call it where the text is made. An append that has not
    // been through it finds its cuts as its first slice goes in.
    static void findLongLines(PendingAppend &pending);
    // Appends the next piece of about `maxUnits` UTF-16 units, cut after a line break where the
    // piece has one; true once the whole text is in.
    bool appendSlice(PendingAppend &pending, qsizetype maxUnits);

    void clear();
    // Removes the text from `position` to the end: a transient line appended with append() and
    // nothing recorded after it (no printed block, notice or packed lines).
    void removeTail(int position);

    // The number of the line at `position` within its append, or 0 for untagged text.
    int lineNumberAtCharIndex(int position) const;
    // The largest line number in the text so far (0 without numbered lines), for the width of
    // the numbers' column.
    int largestLineNumber() const { return m_largestLineNumber; }
    // Whether `position` lies in packed text, where a line separator ends a line of its own.
    bool isPacked(int position) const;
    // The appended characters of [start, start + length).
    QString text(int start, int length) const;
    // The text() of [start, start + length) for the clipboard or a drag: read at once when it is
    // short, else an OutputCopy that this storage reads a slice per event-loop turn. The caller
    // owns it (the clipboard, once set).
    QMimeData *copyOf(int start, int length);
    // Whether a copy is still being read.
    bool isCopying() const;
    // The positions of the soft breaks in [start, start + length), relative to `start`.
    std::vector<int> softBreaks(int start, int length) const;
    // The position `units` appended characters after `position`, soft breaks stepped over.
    int positionAfter(int position, int units) const;
    // As QTextDocument::find() (backward, case-sensitive and whole-word searches included), and
    // a match may run across the soft breaks of a long line; a null cursor when none is found.
    QTextCursor find(const QString &text, int from, QTextDocument::FindFlags flags = {}) const;

    void addPrintedBlock(const PrintedBlock &block);
    const std::vector<PrintedBlock> &printedBlocks() const { return m_blocks; }
    // The printed block whose rendering holds `position`, or nullptr.
    const PrintedBlock *printedBlockAt(int position) const;
    // The printed block whose header line starts at `position`, or nullptr.
    const PrintedBlock *printedBlockWithTitleAt(int position) const;
    const PrintedBlock *printedBlock(const QString &tag) const;
    // Folds or unfolds a block: its paragraphs are hidden or shown. False for an unknown tag.
    bool setBlockHidden(const QString &tag, bool hidden);

    void addNotice(int lineStart, ErrorLevel level);
    std::optional<ErrorLevel> noticeAt(int lineStart) const;

signals:
    // The text was emptied.
    void cleared();
    // The largest line number gained a digit.
    void lineNumbersWidened();

private:
    // Reads the copies in progress for one turn of the event loop.
    void readCopies();
    // Completes every copy in progress at once: the text it reads is about to change.
    void finishCopies();
    void appendPacked(PendingAppend &pending, qsizetype end, bool first);
    // Gives the long lines among the units [pending.done, end) of `pending.text`, which went in
    // from `from` with soft breaks before the units `cuts`, text that Qt does not shape.
    void markLongLines(QTextCursor &cursor, const PendingAppend &pending, int from, qsizetype end,
                       const std::vector<qsizetype> &cuts);
    // Records a soft break made at `position`: the printed block it falls in grows by one.
    void noteSoftBreak(int position);
    int softBreaksBetween(int from, int to) const;
    void noteLineNumber(int number);
    void keepFolded(int from);

    QTextDocument *m_document;
    OutputLayoutManager *m_layout;
    std::vector<PrintedBlock> m_blocks;
    QHash<int, qsizetype> m_blocksByTitle;
    QHash<int, ErrorLevel> m_notices;
    // Positions whose document character differs from the appended one.
    std::map<int, QChar> m_originals;
    // Document ranges [first, second) of packed text, in order; in a CR LF range each break
    // follows a CR shown as U+200B.
    struct PackedRange
    {
        int first = 0;
        int second = 0;
        bool crlf = false;
    };
    std::vector<PackedRange> m_packed;
    // Positions of the soft breaks between the pieces of long lines, ascending.
    std::vector<int> m_softBreaks;
    int m_largestLineNumber = 0;
    // The number the next line of the last append would have had.
    int m_nextLine = 1;
    // Copies being read, oldest first; one the clipboard has dropped is gone from here too.
    std::vector<QPointer<OutputCopy>> m_copies;
    bool m_copyScheduled = false;
};

} // namespace ulvo
