#pragma once

#include <QScrollBar>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace ulvo {

// A scroll bar drawn as its knob only, shown while its position changes and faded out (over
// 0.3 seconds) one second after the last change. A scroll area that hosts it lays its content
// out as if the bar took no room (zeroWidth()) and places the bar over the content's edge.
class OverlayScroller : public QScrollBar
{
    Q_OBJECT

public:
    explicit OverlayScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    static constexpr int zeroWidth() { return 0; }

    // 1 while shown, falling to 0 as it fades.
    qreal opacity() const;
    void fadeOut();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QTimer *m_fadeTimer = nullptr;
};

} // namespace ulvo
