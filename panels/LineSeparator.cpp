/*
 * A strip that looks its colour up at each paint and leaves its width to the layout.
 */
#include "panels/LineSeparator.h"

#include "platform/theme/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>

namespace ulvo {

LineSeparator::LineSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    // Sideways it takes the room offered; the fixed height keeps a tall layout from thickening it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LineSeparator::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, event->rect().width(), 1),
                     NamedColors::color(QStringLiteral("topSeparator")));
}

} // namespace ulvo
