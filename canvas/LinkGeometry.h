#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace ulvo {

// The one definition of a link's shape: drawing, hit-testing and redrawing all use it.
//
// A link runs between two port rectangles in canvas points. Its curve starts at the input end
// (or at the free end of a dragged link) and leaves it upwards, then meets the output end from
// below, bending by at most 16 points.
struct LinkCurve
{
    QPointF start;
    QPointF end;
    // First segment: start to the midpoint around (start.x, start.y - bend); second segment:
    // midpoint to end around (end.x, end.y + bend).
    QPointF control1;
    QPointF middle;
    QPointF control2;

    QPainterPath path() const;
    // The curve without what lies within `radius` of either end (empty when the ends are that
    // close together): the part of the line that shows between the end dots' cleared discs.
    QPainterPath trimmedPath(double radius) const;
};

namespace linkmetrics {
inline constexpr double maximumBend = 16.0;
inline constexpr double selectedUnderlayWidth = 5.0;
inline constexpr double lineWidth = 2.0;
inline constexpr double endDotDiameter = 10.0;
// The line is not drawn inside this disc around each end, so the port's notch shows through.
inline constexpr double clearedDiscDiameter = 16.0;
inline constexpr double hitStrokeWidth = 10.0;
} // namespace linkmetrics

// `fromRect` is the from-port's rectangle, `toRect` the to-end's (for a virtual end already
// moved by (-6, -8)); `fromIsInput` says whether the from-port is an input port.
LinkCurve linkCurve(const QRectF &fromRect, const QRectF &toRect, bool fromIsInput);

// Whether the point lies on the curve stroked 10 wide with round caps and joins: 4 points off
// the line hits, 6 misses.
bool linkContains(const LinkCurve &curve, const QPointF &point);

// What the rubber band must enclose to select a link: from just below the from-port to just
// above the to-port, at least 1 wide.
QRectF linkSelectionRect(const QRectF &fromRect, const QRectF &toRect);

} // namespace ulvo
