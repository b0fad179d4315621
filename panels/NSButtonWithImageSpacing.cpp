/*
 * Paints a tool button through the style in a rectangle reduced by the two paddings.
 */
#include "panels/NSButtonWithImageSpacing.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace ulvo {

void NSButtonWithImageSpacing::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const int h = qRound(horizontalImagePadding);
    const int v = qRound(verticalImagePadding);
    // A 40 by 30 button with paddings 6 and 4 leaves 28 by 22, so a 24 by 24 icon is limited to 24
    // by 22.
    option.rect = rect().adjusted(h, v, -h, -v);
    const QSize room = option.rect.size();
    option.iconSize = option.iconSize.boundedTo(room);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace ulvo
