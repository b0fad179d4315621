/*
 * Paints the connection state as a filled dot: setState() stores the state and asks for a repaint,
 * and paintEvent() takes its colour from color().
 */
#include "nodes/live/ui/WebSocketStatusView.h"

#include <QPainter>

namespace ulvo {

WebSocketStatusView::WebSocketStatusView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connectionStateView"));
    setFixedSize(10, 10);
}

void WebSocketStatusView::setState(WebSocketState state)
{
    m_state = state;
    // Only queues a paint event, so several quick changes may be drawn once, with the last state.
    update();
}

QColor WebSocketStatusView::color() const
{
    return m_state == WebSocketState::connected ? QColor(0x34, 0xc7, 0x59)
                                                : QColor(0xff, 0x95, 0x00);
}

void WebSocketStatusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(rect());
}

} // namespace ulvo
