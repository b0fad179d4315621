#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;
class QTextEdit;

namespace ulvo {

// The block a documentation page sets a code sample in: as wide as the text, a rounded
// rectangle filled with the background colour of the editor theme current when it was made, the
// code 10 points in from its left, right and top edges and flush with its bottom.
//
// Qt's document layout fills a paragraph's background as a plain rectangle and has no padding,
// so a block travels as properties of its paragraphs' formats (a page copied from the kept pages
// keeps it) with its padding as their margins, and a view that shows pages draws the blocks
// beneath its text once `drawBeneathText` was called for it.
class SourceBlock
{
public:
    static constexpr qreal cornerRadius = 8;
    static constexpr QMarginsF padding{10, 10, 10, 0};

    explicit SourceBlock(QColor backgroundColor);

    const QColor &backgroundColor() const { return m_backgroundColor; }

    // Sets the paragraphs that `range` touches in this block: its padding, its colour and
    // `number` (0 or more), which tells apart blocks that follow one another.
    void apply(const QTextCursor &range, int number) const;
    // The block a paragraph stands in, if any.
    static std::optional<SourceBlock> of(const QTextBlockFormat &format);

    // Fills the rounded rectangle over `frame`, the block's outline (padding included).
    void drawBackground(QPainter &painter, const QRectF &frame) const;

    // Every block of `document` and its outline, as the document is laid out (document
    // coordinates), in text order.
    static std::vector<std::pair<SourceBlock, QRectF>> framesIn(const QTextDocument &document);

    // Makes `view` draw the blocks of whichever document it shows beneath its text.
    static void drawBeneathText(QTextEdit *view);

private:
    QColor m_backgroundColor;
};

} // namespace ulvo
