#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;

namespace ulvo {

// The 2-point bar along the bottom of the toolbar status view: grows from the left with a run's
// progress (animated over 0.3 s), and at 100 fades out and resets to zero width. Main thread
// only; the status view hops here.
class ProgressBarView : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressBarView(QWidget *parent = nullptr);

    // `value` is a percentage of the parent's width (rounded down to whole points). A new value
    // while the previous growth still animates first jumps to that growth's target.
    void setProgress(double value, bool animated);
    void fadeOut();

    qreal opacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setBarWidth(int width);

    QGraphicsOpacityEffect *m_opacity;
    QPointer<QVariantAnimation> m_growth;
    QPointer<QPropertyAnimation> m_fade;
};

} // namespace ulvo
