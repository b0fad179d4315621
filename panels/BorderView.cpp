/*
 * Paints a background and then thin edge lines over it, while a child line widget pinned to the
 * top shows whatever the flags say. Each setter stores its value and schedules a repaint;
 * paintEvent() fills first and then calls the virtual drawBorders(), the step a subclass replaces.
 * The top line is a child and not painted here, so resizeEvent() has to keep it as wide as the
 * view.
 */
#include "panels/BorderView.h"

#include "panels/LineView.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>

namespace ulvo {

BorderView::BorderView(QWidget *parent) : QWidget(parent)
{
    m_topLine = new LineView(this);
    m_topLine->setGeometry(0, 0, width(), 1);
}

void BorderView::setTop(bool on)
{
    m_top = on;
    update();
}

void BorderView::setLeft(bool on)
{
    m_left = on;
    update();
}

void BorderView::setRight(bool on)
{
    m_right = on;
    update();
}

void BorderView::setBottom(bool on)
{
    m_bottom = on;
    update();
}

void BorderView::setAll(bool on)
{
    m_all = on;
    update();
}

void BorderView::setBackgroundColor(const QColor &color)
{
    // An invalid colour brings the named default back, since paintEvent() tests validity when it
    // fills.
    m_backgroundColor = color;
    update();
}

QColor BorderView::borderColor() const
{
    return m_borderColor.value_or(NamedColors::color(QStringLiteral("primaryBorderColor")));
}

void BorderView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void BorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor.isValid()
                                 ? m_backgroundColor
                                 : NamedColors::color(QStringLiteral("toolbar")));
    drawBorders(painter);
}

void BorderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_topLine->setGeometry(0, 0, width(), 1);
}

void BorderView::drawBorders(QPainter &painter)
{
    const QColor color = borderColor();
    const int w = width();
    const int h = height();
    if (m_top || m_all)
        painter.fillRect(QRect(0, 0, w, 1), color);
    if (m_left || m_all)
        painter.fillRect(QRect(0, 0, 1, h), color);
    // Pixels count from 0, so in a view 200 wide the right line is column 199; the bottom line
    // follows the same rule.
    if (m_right || m_all)
        painter.fillRect(QRect(w - 1, 0, 1, h), color);
    if (m_bottom || m_all)
        painter.fillRect(QRect(0, h - 1, w, 1), color);
}

void EdgedBorderView::drawBorders(QPainter &painter)
{
    if (!bottom() && !all())
        return;
    painter.fillRect(QRectF(padding, height() - 1, width() - 2 * padding, 1), borderColor());
}

} // namespace ulvo
