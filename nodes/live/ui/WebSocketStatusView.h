#pragma once

#include <QWidget>

namespace ulvo {

// The connection's state as a dot: green while connected, orange otherwise.
class WebSocketStatusView : public QWidget
{
    Q_OBJECT

public:
    enum class WebSocketState { connected = 0, disconnected = 1 };

    explicit WebSocketStatusView(QWidget *parent = nullptr);

    WebSocketState state() const { return m_state; }
    void setState(WebSocketState state);
    QColor color() const;
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WebSocketState m_state = WebSocketState::disconnected;
};

} // namespace ulvo
