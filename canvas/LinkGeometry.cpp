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
