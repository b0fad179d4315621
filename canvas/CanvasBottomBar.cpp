/*
 * Paints a plain widget in two fills: the background over the exposed rectangle only, then the top
 * border over the full width, second so that the background cannot cover it.
 */
#include "canvas/CanvasBottomBar.h"

#include "platform/theme/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>

namespace ulvo {

CanvasBottomBar::CanvasBottomBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CanvasBottomBar"));
}

void CanvasBottomBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), NamedColors::color(QStringLiteral("canvasBackgroundColor")));
    painter.fillRect(QRectF(0, 0, width(), 1.0),
                     NamedColors::color(QStringLiteral("primaryBorderColor")));
}

} // namespace ulvo
