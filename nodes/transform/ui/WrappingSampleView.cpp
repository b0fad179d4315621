#include "nodes/transform/ui/WrappingSampleView.h"

#include <QFontMetricsF>
#include <QPalette>
#include <QTextLayout>
#include <QTextOption>
#include <QWheelEvent>

#include <cmath>

namespace ulvo {

WrappingSampleView::WrappingSampleView(const QString &text, const QFont &font, QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(font);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // Drawn on the panel like a label, not in a text box.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingSampleView::sizeHint() const
{
    // Rounded up, and room for the caret the text layout keeps at the line's end, so the width
    // asked for never breaks the text.
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) +
                      cursorWidth() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingSampleView::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(QFontMetricsF(font()).maxWidth())) + cursorWidth() +
                      margins.left() + margins.right();
    // As high as the text is at the present width: the panel's stack keeps its rows at their
    // minimum heights, so a sample broken onto more lines makes its row taller.
    return {width, heightForWidth(this->width())};
}

void WrappingSampleView::wheelEvent(QWheelEvent *event)
{
    // The whole text is always shown, yet the view would scroll a sample broken onto several
    // lines by its lines: the wheel scrolls the panel instead.
    event->ignore();
}

void WrappingSampleView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const int height = heightForWidth(width());
    if (height != m_heightForWidth) {
        m_heightForWidth = height;
        updateGeometry();
    }
}

int WrappingSampleView::heightForWidth(int width) const
{
    // Lays the text out as the view's document does: the same wrapping, at the view's width.
    const QMargins margins = contentsMargins();
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineWidth = std::max(1, width - margins.left() - margins.right());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

} // namespace ulvo
