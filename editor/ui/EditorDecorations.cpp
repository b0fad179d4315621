/*
 * Paints decorations for one text block at a time, from the geometry its QTextLayout already
 * holds. Layout coordinates are relative to the block, so offset moves the shapes to where the
 * block is drawn. Format ranges count from the block's start, whereas brace marks and selection
 * bounds are document positions and are related to the block through block.position().
 */
#include "editor/ui/EditorDecorations.h"

#include "editor/EditorTheme.h"
#include "platform/text/AttributedText.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

namespace ulvo::EditorDecorations {

namespace {

// The rectangles a stretch of the block takes, one per visual line it crosses.
template <typename Visit>
void forEachLineRect(const QTextLayout &layout, int start, int end, Visit visit)
{
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // Clips the stretch to this line: 8 to 13 over lines of 10 characters gives 8 to 10 on the
        // first and 10 to 13 on the second; on lines it does not touch, nothing is left.
        const int s = std::max(start, lineStart);
        const int e = std::min(end, lineEnd);
        if (e <= s)
            continue;
        const qreal x1 = line.cursorToX(s);
        const qreal x2 = line.cursorToX(e);
        // In right-to-left text the end can lie left of the start, so the edges are put in order.
        visit(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()));
    }
}

} // namespace

void paintBehindText(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                     const QColor &pillColor, bool glows)
{
    const QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> formats = layout->formats();
    if (formats.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.format.boolProperty(EditorTheme::MustacheProperty)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pillColor);
            forEachLineRect(*layout, range.start, range.start + range.length,
                            [&](const QRectF &rect) {
                                painter.drawRoundedRect(rect.translated(offset), 4, 4);
                            });
        }
        if (glows && range.format.hasProperty(AttributedText::ShadowProperty)) {
            const auto shadow =
                range.format.property(AttributedText::ShadowProperty).value<TextShadow>();
            // A blur of the glyphs, approximated by faint copies around them.
            QColor color = shadow.color;
            // A shadow alpha of 0.8 becomes 0.36 for each copy; the copies add up where they
            // overlap.
            color.setAlphaF(color.alphaF() * 0.45);
            painter.setPen(color);
            // Half the blur radius, but at least 1: a radius of 6 gives 3, a radius of 1 gives 1.
            const qreal d = std::max<qreal>(1, shadow.blurRadius / 2);
            for (const QGlyphRun &run : layout->glyphRuns(range.start, range.length)) {
                for (const QPointF &shift :
                     {QPointF(-d, 0), QPointF(d, 0), QPointF(0, -d), QPointF(0, d)})
                    painter.drawGlyphRun(offset + shadow.offset + shift, run);
            }
        }
    }
    painter.restore();
}

void paintBraceFrames(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                      const std::vector<int> &marks, const QColor &frameColor)
{
    const int start = block.position();
    // length() counts the block's separator, which is left out here: a block at 100 of length 6
    // takes marks 100 to 104.
    const int end = start + block.length() - 1;
    painter.save();
    painter.setPen(QPen(frameColor, 1));
    painter.setBrush(Qt::NoBrush);
    for (const int mark : marks) {
        if (mark < start || mark >= end)
            continue;
        forEachLineRect(*block.layout(), mark - start, mark - start + 1, [&](const QRectF &rect) {
            // The half-pixel inset keeps the one-pixel pen inside the character's rectangle.
            painter.drawRect(rect.translated(offset).adjusted(0.5, 0.5, -0.5, -0.5));
        });
    }
    painter.restore();
}

void paintSelectionFiller(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                          int selectionStart, int selectionEnd, qreal textLeft, const QColor &color)
{
    if (selectionEnd <= selectionStart)
        return;
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineStart = block.position() + line.textStart();
        // Only a line whose start is selected gets a strip: a selection from 5 to 25 over lines
        // starting at 0, 10 and 20 marks the last two.
        if (lineStart < selectionStart || lineStart >= selectionEnd)
            continue;
        painter.fillRect(QRectF(textLeft - 1, offset.y() + line.y(), 1, line.height()), color);
    }
}

} // namespace ulvo::EditorDecorations
