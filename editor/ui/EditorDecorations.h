#pragma once

#include <QColor>
#include <QPointF>

#include <vector>

class QPainter;
class QTextBlock;

namespace ulvo {

// What the code editor draws around a line's text that the text layout does not: a rounded pill
// behind each template variable, a glow behind the tokens of themes that have one, and a frame
// around each marked brace. Positions are the view's, `offset` is where the block's layout stands.
namespace EditorDecorations {

// Pills and glows, drawn before the text so the text stays on top.
void paintBehindText(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                     const QColor &pillColor, bool glows);

// Frames around the marked braces of this block (document positions).
void paintBraceFrames(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                      const std::vector<int> &marks, const QColor &frameColor);

// A one-point strip at the text's left edge beside every line of the block that starts inside
// [selectionStart, selectionEnd).
void paintSelectionFiller(QPainter &painter, const QTextBlock &block, const QPointF &offset,
                          int selectionStart, int selectionEnd, qreal textLeft,
                          const QColor &color);

} // namespace EditorDecorations

} // namespace ulvo
