#include "canvas/LinkGeometry.h"

#include <QLineF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace ulvo {

QPainterPath LinkCurve::path() const
{
    QPainterPath path(start);
    path.quadTo(control1, middle);
    path.quadTo(control2, end);
    return path;
}

namespace {

QPointF quadPoint(const QPointF &p0, const QPointF &p1, const QPointF &p2, double t)
{
    const double u = 1 - t;
    return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

// The parameter at which the quadratic (p0, p1, p2) first lies `radius` from `centre`, searched
// from `inside` (within the radius) towards `outside` (beyond it).
double leaveDisc(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &centre,
                 double radius, double inside, double outside)
{
    const double squared = radius * radius;
    for (int step = 0; step < 16; ++step) {
        const double t = (inside + outside) / 2;
        const QPointF d = quadPoint(p0, p1, p2, t) - centre;
        if (QPointF::dotProduct(d, d) < squared)
            inside = t;
        else
            outside = t;
    }
    return outside;
}

QPointF lerp(const QPointF &a, const QPointF &b, double t)
{
    return a + (b - a) * t;
}

} // namespace

QPainterPath LinkCurve::trimmedPath(double radius) const
{
    // Each segment ends at the midpoint, which is more than `radius` from both ends once the
    // ends are more than twice that apart; the segments are cut there exactly (de Casteljau).
    if (QLineF(start, end).length() <= 2 * radius)
        return {};
    const double t1 = leaveDisc(start, control1, middle, start, radius, 0, 1);
    const QPointF from = quadPoint(start, control1, middle, t1);
    const double t2 = leaveDisc(middle, control2, end, end, radius, 1, 0);
    const QPointF to = quadPoint(middle, control2, end, t2);
    QPainterPath path(from);
    path.quadTo(lerp(control1, middle, t1), middle);
    path.quadTo(lerp(middle, control2, t2), to);
    return path;
}

LinkCurve linkCurve(const QRectF &fromRect, const QRectF &toRect, bool fromIsInput)
{
    const QPointF a = fromRect.center();
    const QPointF b = toRect.center();
    const QPointF s = fromIsInput ? a : b;
    const QPointF e = fromIsInput ? b : a;

    const double d = std::min(QLineF(s, e).length(), linkmetrics::maximumBend);
    const double dx = std::abs(s.x() - e.x());
    // An end straight above the start gets a straight line; otherwise the curve bends.
    const double c = dx <= d && !(e.y() - s.y() > 0) ? dx : d;

    LinkCurve curve;
    curve.start = s;
    curve.end = e;
    curve.middle = (s + e) / 2;
    curve.control1 = {s.x(), s.y() - c};
    curve.control2 = {e.x(), e.y() + c};
    return curve;
}

bool linkContains(const LinkCurve &curve, const QPointF &point)
{
    // Cheap rejection before building the stroke outline: the curve stays inside its control
    // points' rectangle.
    const double half = linkmetrics::hitStrokeWidth / 2;
    const QPainterPath path = curve.path();
    if (!path.controlPointRect().adjusted(-half, -half, half, half).contains(point))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(linkmetrics::hitStrokeWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(point);
}

QRectF linkSelectionRect(const QRectF &fromRect, const QRectF &toRect)
{
    const QPointF a(fromRect.center().x(), fromRect.bottom() + 2.0);
    const QPointF b(toRect.center().x(), toRect.top() - 2.0);
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(std::abs(a.x() - b.x()), 1.0),
            std::abs(a.y() - b.y())};
}

} // namespace ulvo
