/*
 * Draws line numbers beside an editor by walking the editor's shown blocks from top to bottom at
 * each paint. Block rectangles come from the view and are shifted into the ruler's own
 * coordinates, so the two widgets need not start at the same height. The caret and selection are
 * read afresh too, and the signals connected in the constructor do no more than ask for a repaint.
 */
#include "editor/ui/EditorRuler.h"

#include "editor/EditorThemes.h"
#include "editor/LongLinePieces.h"
#include "editor/ui/EditorView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace ulvo {

namespace {

// Numbers end this far from the editor's text.
constexpr int rightPadding = 8;

} // namespace

EditorRuler::EditorRuler(EditorView *clientView, QWidget *parent)
    : QWidget(parent), m_clientView(clientView)
{
    setFixedWidth(rulerWidth);
    connect(clientView, &EditorView::rulerNeedsDisplay, this, qOverload<>(&QWidget::update));
    // QPlainTextEdit emits this when its viewport is scrolled or needs repainting, which covers
    // edits that move lines.
    connect(clientView, &QPlainTextEdit::updateRequest, this, qOverload<>(&QWidget::update));
}

QSize EditorRuler::sizeHint() const
{
    return {rulerWidth, 0};
}

// Takes document positions. For "ab\ncd" a caret at 3 marks the second line, and a selection from
// 0 to 3 marks the first alone, since it ends where the second starts.
bool EditorRuler::isHighlighted(const QTextBlock &block, int selectionStart, int selectionEnd)
{
    const QTextDocument *document = block.document();
    const int textLength = document->characterCount() - 1;
    const bool last = !block.next().isValid();
    // A text ending with a line break shows an empty last line of its own.
    const bool endsWithBreak = document->blockCount() > 1 && document->lastBlock().length() == 1;
    const int s = selectionStart;
    // In "ab\n" the empty last line is marked when the selection starts at 3, the end of the text,
    // and at no other time.
    if (last && endsWithBreak)
        return s == textLength;
    const int lineStart = block.position();
    const int lineEnd = last ? textLength : block.position() + block.length();
    bool highlighted =
        (selectionEnd > s && std::min(selectionEnd, lineEnd) > std::max(s, lineStart)) ||
        (lineStart <= s && s < lineEnd) || (lineEnd == textLength && s == textLength);
    // The line before the empty last one also ends at the text's end, so a caret there would mark
    // both; this leaves the mark to the empty line.
    if (endsWithBreak)
        highlighted = highlighted && s != lineEnd;
    return highlighted;
}

void EditorRuler::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const EditorTheme theme = currentEditorTheme();
    painter.fillRect(event->rect(), theme.backgroundColor());
    EditorView *view = m_clientView;
    if (!view)
        return;
    const QTextCursor caret = view->textCursor();
    const int selectionStart = caret.selectionStart();
    const int selectionEnd = caret.selectionEnd();
    const LineNumberAttributes plain = theme.lineNumberAttributes(false);
    const LineNumberAttributes marked = theme.lineNumberAttributes(true);
    const QFontMetricsF metrics(plain.format.font());
    // Lines stand where the editor shows them, wherever the ruler sits beside it.
    const qreal shift = mapFromGlobal(view->viewport()->mapToGlobal(QPoint(0, 0))).y();

    for (QTextBlock block = view->firstShownBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = view->blockRect(block).translated(0, shift);
        // Blocks follow each other downward, so every later one is below the ruler as well.
        if (rect.top() > height())
            break;
        // A piece of a long line goes unnumbered, as a wrapped line's continuation does.
        if (!block.isVisible() || rect.bottom() < event->rect().top() ||
            LongLinePieces::continuesLine(block))
            continue;
        const LineNumberAttributes &attributes =
            isHighlighted(block, selectionStart, selectionEnd) ? marked : plain;
        // On the baseline of the line's first visual line.
        const QTextLine first =
            block.layout()->lineCount() > 0 ? block.layout()->lineAt(0) : QTextLine();
        // Measured from the layout's own first line, so the number follows text that was lowered
        // to meet the minimum line height.
        const qreal baseline =
            rect.top() + (first.isValid() ? first.y() + first.ascent() : metrics.ascent());
        const QString label = QString::number(LongLinePieces::lineNumber(block));
        // A number wider than the space left of the padding is shortened, and the shortened text
        // is what gets right-aligned.
        const QString shown = metrics.elidedText(label, Qt::ElideRight, width() - rightPadding);
        painter.setFont(attributes.format.font());
        painter.setPen(attributes.format.foreground().color());
        painter.drawText(
            QPointF(width() - rightPadding - metrics.horizontalAdvance(shown), baseline), shown);
    }
}

} // namespace ulvo
