/*
 * Holds one widget inside fixed margins and strokes a rounded outline around it, leaving the
 * inside unfilled.
 */
#include "panels/IDFieldWrapper.h"

#include "platform/theme/NamedColors.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ulvo {

IDFieldWrapper::IDFieldWrapper(QWidget *content, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void IDFieldWrapper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NamedColors::color(QStringLiteral("secondaryLabelColor")), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-point pen inside the widget: at height 24 the line's
    // centre runs from 0.5 to 23.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace ulvo
