#pragma once

#include <QBrush>
#include <QGraphicsObject>
#include <QPainterPath>
#include <QPen>

namespace ulvo {

// A shape drawn over a node view that fades in or flashes: the port hover disc and the border
// flash of a node whose result path is shown. Its opacity is what animates.
class FadingShapeItem : public QGraphicsObject
{
    Q_OBJECT

public:
    FadingShapeItem(const QPainterPath &path, QGraphicsItem *parent);

    void setBrush(const QBrush &brush) { m_brush = brush; }
    // A stroke clipped to the shape, so only its inner half shows.
    void setInnerStroke(const QPen &pen) { m_pen = pen; }

    // Fades from 0 to `opacity` over `milliseconds` and stays.
    void fadeIn(double opacity, int milliseconds);
    // Fades from 0 to 1 and back `times` times over `milliseconds` each way, then deletes
    // itself.
    void flash(int times, int milliseconds);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPainterPath m_path;
    QBrush m_brush = Qt::NoBrush;
    QPen m_pen = Qt::NoPen;
};

} // namespace ulvo
