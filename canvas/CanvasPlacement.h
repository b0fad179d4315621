#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <limits>

namespace ulvo {

// The rectangles nodes take on the canvas, bucketed by area so that asking whether a rectangle
// is free looks at its neighbourhood only, however many nodes the canvas holds. Rectangles that
// merely touch do not overlap.
class OccupiedArea
{
public:
    explicit OccupiedArea(const QList<QRectF> &rects = {});

    void add(const QRectF &rect);
    bool isFree(const QRectF &rect) const;
    // The furthest bottom edge of everything added; 0 when nothing was.
    double bottom() const { return m_bottom; }

private:
    template <typename Visit> void forEachCell(const QRectF &rect, Visit visit) const;

    QList<QRectF> m_rects;
    QHash<quint64, QList<qsizetype>> m_cells;
    double m_bottom = 0.0;
};

// The origin nearest to `desired` at which every rectangle of `group` (given relative to the
// group's origin) lies on free canvas, 10 points clear of everything there: `desired` itself
// when it is free. Origins are searched in half grid steps around it and never placed below 10
// in either coordinate; when nothing near is free the group goes below everything, at the
// desired x.
QPointF freeOrigin(const OccupiedArea &occupied, const QList<QRectF> &group,
                   const QPointF &desired);

// How far each node may reach to the right before it meets another: for each of `frames`, the
// distance from its left edge to the nearest left edge further right of another frame beside
// it (sharing some of its height); unbounded when there is none. One sweep over the frames
// sorted by their top edges, so a canvas of ten thousand nodes never compares every pair.
QList<double> roomsToTheRight(const QList<QRectF> &frames);

inline constexpr double unboundedRoom = std::numeric_limits<double>::infinity();

} // namespace ulvo
