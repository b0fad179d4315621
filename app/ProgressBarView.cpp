/*
 * Draws progress as a widget whose own width is the bar and whose opacity effect shows or hides
 * it. setProgress settles running animations, makes the bar opaque, then sets or animates the
 * width; an animated growth that ends at 100 leads to fadeOut, which returns the width to zero.
 * Both animations delete themselves when stopped, and the QPointers then turn null.
 */
#include "app/ProgressBarView.h"

#include "platform/theme/NamedColors.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <cmath>

namespace ulvo {

namespace {
constexpr int kAnimationMs = 300;
}

ProgressBarView::ProgressBarView(QWidget *parent)
    : QWidget(parent), m_opacity(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("progressBar"));
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal ProgressBarView::opacity() const
{
    return m_opacity->opacity();
}

void ProgressBarView::setBarWidth(int width)
{
    resize(std::max(0, width), height());
}

void ProgressBarView::setProgress(double value, bool animated)
{
    // An animation stopped early does not emit finished, so the width is set here. If a growth
    // from 0 to 50 is interrupted at 20, the next one starts from 50.
    if (m_growth && m_growth->state() == QAbstractAnimation::Running) {
        const int target = m_growth->endValue().toInt();
        m_growth->stop();
        setBarWidth(target);
    }
    // Stopping the fade early also keeps its handler from resetting the width to zero.
    if (m_fade)
        m_fade->stop();
    m_opacity->setOpacity(1.0);

    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // A parent 250 wide at 33 percent gives 82.5, so the bar is 82 wide.
    const int target = int(std::floor(parentWidth / 100.0 * value));
    if (!animated) {
        setBarWidth(target);
        return;
    }
    auto *growth = new QVariantAnimation(this);
    growth->setDuration(kAnimationMs);
    growth->setStartValue(width());
    growth->setEndValue(target);
    connect(growth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &width) { setBarWidth(width.toInt()); });
    connect(growth, &QVariantAnimation::finished, this, [this, target, value] {
        setBarWidth(target);
        if (value == 100.0)
            fadeOut();
    });
    m_growth = growth;
    growth->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressBarView::fadeOut()
{
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        // A growth still running would widen the bar again after the reset.
        if (m_growth)
            m_growth->stop();
        setBarWidth(0);
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), NamedColors::color(QStringLiteral("systemBlue")));
}

} // namespace ulvo
