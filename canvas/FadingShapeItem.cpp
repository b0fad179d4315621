/*
 * Draws a path that starts transparent and shows once fadeIn or flash animates its opacity. After
 * fadeIn the item stays at the final opacity, while flash deletes it at the end, so callers must
 * not keep a plain pointer to a flashed item.
 */
#include "canvas/FadingShapeItem.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace ulvo {

FadingShapeItem::FadingShapeItem(const QPainterPath &path, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_path(path)
{
    setOpacity(0.0);
    setAcceptedMouseButtons(Qt::NoButton);
}

void FadingShapeItem::fadeIn(double opacity, int milliseconds)
{
    auto *animation = new QPropertyAnimation(this, "opacity", this);
    animation->setStartValue(0.0);
    animation->setEndValue(opacity);
    animation->setDuration(milliseconds);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FadingShapeItem::flash(int times, int milliseconds)
{
    auto *animation = new QPropertyAnimation(this, "opacity", this);
    // One loop rises and falls, so milliseconds is half a loop: flash(3, 200) runs three loops of
    // 400 ms, 1200 ms in all.
    animation->setDuration(2 * milliseconds);
    animation->setKeyValueAt(0.0, 0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setKeyValueAt(1.0, 0.0);
    animation->setLoopCount(times);
    connect(animation, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRectF FadingShapeItem::boundingRect() const
{
    const double margin = m_pen.style() == Qt::NoPen ? 0.0 : m_pen.widthF();
    return m_path.boundingRect().adjusted(-margin, -margin, margin, margin);
}

void FadingShapeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_brush.style() != Qt::NoBrush)
        painter->fillPath(m_path, m_brush);
    if (m_pen.style() != Qt::NoPen) {
        // A stroke straddles its path; the clip keeps the inner half, so a pen 4 wide shows 2
        // inside the outline.
        painter->setClipPath(m_path);
        painter->strokePath(m_path, m_pen);
    }
}

} // namespace ulvo
