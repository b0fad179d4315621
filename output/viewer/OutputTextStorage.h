#pragma once

#include "core/Error.h"
#include "output/viewer/ContentBlock.h"
#include "platform/text/AttributedText.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QTextDocument;
class QTextBlock;

namespace ulvo {

class OutputLayoutManager;

// The output's text: a read-only QTextDocument that only grows at its end (until it is cleared),
// and the records the viewer keeps beside it. Positions are document positions, which are the
// positions of the styled text that was appended (one per UTF-16 unit).
//
// - Line tags: every paragraph of a tagged append carries its number within that append (1, 2,
//   3 ...) as the block's user state; later format changes never renumber it.
// - Printed blocks: each payload's rendering with its ContentBlock, the start of its header line
//   and whether wrapped lines are indented.
// - Notices: the message line of each issue and its level.
// - Original characters: the document shows a CR of CR LF as U+200B and every break as a
//   paragraph separator; text(), which copying and highlighting read, gives the appended
//   characters back.
//
// Long texts go in piece by piece: beginAppend() then appendSlice() until it answers true, so the
// main thread never stalls on one big append. Main thread only.
class OutputTextStorage : public QObject
{
    Q_OBJECT

public:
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
    // got.
    struct PendingAppend
    {
        AttributedText text;
        qsizetype tagFrom = 0;
        qsizetype tagTo = 0;
        qsizetype done = 0;
        int nextLine = 1;
        // Where the text starts in the document, once its first piece is in.
        int start = -1;
    };
    // Appends the next piece of about `maxUnits` UTF-16 units, cut after a line break where the
    // piece has one; true once the whole text is in.
    bool appendSlice(PendingAppend &pending, qsizetype maxUnits);

    void clear();

    // The number of the line at `position` within its append, or 0 for untagged text.
    int lineNumberAtCharIndex(int position) const;
    // The appended characters of [start, start + length).
    QString text(int start, int length) const;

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

private:
    QTextDocument *m_document;
    OutputLayoutManager *m_layout;
    std::vector<PrintedBlock> m_blocks;
    QHash<int, qsizetype> m_blocksByTitle;
    QHash<int, ErrorLevel> m_notices;
    // Positions whose document character differs from the appended one.
    std::map<int, QChar> m_originals;
};

} // namespace ulvo
