/*
 * Fills just the exposed area, whatever the widget's size, with a colour looked up at each paint.
 */
#include "panels/LineView.h"

#include "platform/theme/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>

namespace ulvo {

void LineView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), NamedColors::color(QStringLiteral("primaryBorderColor")));
}

} // namespace ulvo
