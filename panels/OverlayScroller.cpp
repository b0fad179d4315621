/*
 * Draws a scroll bar as a rounded knob and controls its visibility through an opacity effect. A
 * change of value stops a running fade, sets full opacity and restarts the timer; when that runs
 * out, fadeOut() animates the opacity to 0.
 */
#include "panels/OverlayScroller.h"

#include "platform/theme/NamedColors.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyleOptionSlider>
#include <QTimer>

namespace ulvo {

OverlayScroller::OverlayScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    m_effect = new QGraphicsOpacityEffect(this);
    // The bar stays invisible until its value first changes.
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);

    m_fade = new QPropertyAnimation(m_effect, "opacity", this);
    m_fade->setDuration(300);
    m_fade->setEndValue(0.0);

    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setSingleShot(true);
    m_fadeTimer->setInterval(1000);
    connect(m_fadeTimer, &QTimer::timeout, this, &OverlayScroller::fadeOut);
}

qreal OverlayScroller::opacity() const
{
    return m_effect->opacity();
}

void OverlayScroller::fadeOut()
{
    m_fade->stop();
    // Starting from the present opacity avoids a flash: a call at 0.4 fades from 0.4 to 0, not
    // from 1.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->start();
}

void OverlayScroller::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    if (change != SliderValueChange)
        return;
    // A fade left running would overwrite the opacity set next.
    m_fade->stop();
    m_effect->setOpacity(1);
    // Each change replaces the pending fade.
    m_fadeTimer->start();
}

void OverlayScroller::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (knob.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = QRectF(knob).adjusted(2, 2, -2, -2);
    // A knob of 12 by 60 is inset to 8 by 56, and the radius of 4 makes its ends half circles.
    const qreal radius = qMin(inset.width(), inset.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(inset, radius, radius);
    painter.fillPath(path, NamedColors::color(QStringLiteral("systemGray")));
}

} // namespace ulvo
