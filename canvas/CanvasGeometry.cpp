/*
 * Computes node widths, port rectangles, body outlines and snapped or clamped positions from the
 * constants in the header. Both width functions start from minimumPortWidth, while widthWithin is
 * handed that value by its caller. The outlines take their notches from inletFrame and
 * outletFrame, so the cuts line up with the port frames, and the highlight and hit rectangles grow
 * or shift a frame passed in. The outline cache is the only state kept between calls, so no order
 * of calls is needed.
 */
#include "canvas/CanvasGeometry.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

constexpr double canvasMargin = 120.0;
constexpr double smallestOrigin = 10.0;
// Widths follow the labels, so a project has as many shapes as label widths; past this many
// the outlines made so far are dropped rather than kept for good.
constexpr qsizetype outlineCacheLimit = 512;

// Holds every argument cutOutline depends on; leaving one out would let two different outlines
// share a cache entry.
struct OutlineShape
{
    double width;
    double height;
    int inputs;
    int outputs;

    bool operator==(const OutlineShape &) const = default;
};

// Covers the same fields as the equality above, since equal shapes must hash alike to be found
// again.
size_t qHash(const OutlineShape &shape, size_t seed = 0)
{
    return qHashMulti(seed, shape.width, shape.height, shape.inputs, shape.outputs);
}

QPainterPath cutOutline(const QSizeF &size, int visibleInputs, int visibleOutputs)
{
    const double inset = nodemetrics::inset;
    const QRectF body(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
    QPainterPath path;
    path.addRoundedRect(body, nodemetrics::cornerRadius, nodemetrics::cornerRadius);
    // Gathered into one path so the body is cut once, not once per port.
    QPainterPath notches;
    for (int i = 0; i < visibleInputs; ++i)
        notches.addEllipse(inletFrame(i));
    for (int i = 0; i < visibleOutputs; ++i)
        notches.addEllipse(outletFrame(i, size.height()));
    return notches.isEmpty() ? path : path.subtracted(notches);
}

} // namespace

double minimumPortWidth(int visibleInputs, int visibleOutputs)
{
    return nodemetrics::portStep * std::max(visibleInputs, visibleOutputs) - 6.0;
}

double nodeViewWidth(double labelTextWidth, int visibleInputs, int visibleOutputs)
{
    // A label 100.3 wide with two ports gives max(70, 101 + 24) = 125, then 145 with the final 20.
    const double content = std::min(
        std::max(minimumPortWidth(visibleInputs, visibleOutputs), std::ceil(labelTextWidth) + 24.0),
        nodemetrics::labelWidthCap);
    return std::min(content + 20.0, nodemetrics::maximumWidth);
}

double requestNodeViewWidth(double labelTextWidth, int visibleInputs, int visibleOutputs)
{
    const double text = std::ceil(labelTextWidth);
    const double intrinsic = std::max(minimumPortWidth(visibleInputs, visibleOutputs), text) + 20.0;
    // For a label of 100 the row needs 40 + 36 + 8 + 100 = 184; five ports need 184 + 20 = 204 and
    // win.
    const double row =
        2 * nodemetrics::labelMargin + nodemetrics::badgeWidth + nodemetrics::badgeSpacing + text;
    return std::min(std::max(intrinsic, row), nodemetrics::maximumWidth);
}

double widthWithin(double wanted, double room, double minimumPortWidth)
{
    if (wanted <= room)
        return wanted;
    // With 300 wanted and ports needing 70, the floor is 160: a room of 200 gives 200, a room of
    // 100 gives 160.
    const double floor =
        std::min(wanted, std::max(minimumPortWidth + 20.0, nodemetrics::compactWidth));
    return std::max(floor, room);
}

QRectF inletFrame(int index)
{
    // The centre lies at y = 10, on the body's top edge, so each notch cuts a half circle.
    return {nodemetrics::firstPortX + nodemetrics::portStep * index, 2.0, nodemetrics::portDiameter,
            nodemetrics::portDiameter};
}

QRectF outletFrame(int index, double viewHeight)
{
    return {nodemetrics::firstPortX + nodemetrics::portStep * index, viewHeight - 18.0,
            nodemetrics::portDiameter, nodemetrics::portDiameter};
}

QPainterPath nodeBodyOutline(const QSizeF &size, int visibleInputs, int visibleOutputs)
{
    // Views live on the main thread; a cache per thread keeps any other caller safe.
    thread_local QHash<OutlineShape, QPainterPath> outlines;
    const OutlineShape shape{size.width(), size.height(), visibleInputs, visibleOutputs};
    if (const auto found = outlines.constFind(shape); found != outlines.cend())
        return *found;
    // Emptied before the insertion, because clearing afterwards would invalidate the entry being
    // returned.
    if (outlines.size() >= outlineCacheLimit)
        outlines.clear();
    return outlines.insert(shape, cutOutline(size, visibleInputs, visibleOutputs)).value();
}

QRectF portHighlightRect(const QRectF &frame, bool isVirtual)
{
    if (isVirtual)
        return frame.translated(-6.0, -8.0);
    return frame.adjusted(-4.0, -4.0, 4.0, 4.0);
}

QRectF portHitRect(const QRectF &frame, bool isVirtual, std::optional<PortDirection> direction)
{
    if (isVirtual)
        return frame.translated(-6.0, -8.0);
    QRectF rect = frame.adjusted(-6.0, -4.0, 6.0, 4.0);
    // The first inlet's frame (18, 2, 16 × 16) grows to (12, -2, 28 × 24) and moves to y = -6.
    if (direction)
        rect.translate(0.0, *direction == PortDirection::input ? -4.0 : 4.0);
    return rect;
}

double snapToGrid(double value)
{
    // std::round rounds halves away from zero.
    return std::round(value / canvasGridSize) * canvasGridSize;
}

QPointF snapToGrid(const QPointF &point)
{
    return {snapToGrid(point.x()), snapToGrid(point.y())};
}

QPointF nodeOriginFromPort(const QPointF &portPoint, PortDirection portDirection)
{
    const double g = canvasGridSize;
    double y = portDirection == PortDirection::input ? portPoint.y() - 2 * g : portPoint.y() + g;
    if (y < 0)
        y = smallestOrigin;
    return {g * std::round((portPoint.x() - g / 2) / g), g * std::round(y / g)};
}

QPointF dropPoint(const QPointF &pointer, const QPointF &imageOrigin)
{
    // The image's top edge is mirrored across the pointer: pointer y 200 and image y 180 give 220.
    return {std::max(imageOrigin.x(), smallestOrigin),
            std::max(pointer.y() + (pointer.y() - imageOrigin.y()), smallestOrigin)};
}

QPointF atLeastTen(const QPointF &point)
{
    return {std::max(point.x(), smallestOrigin), std::max(point.y(), smallestOrigin)};
}

QSizeF requiredCanvasSize(const QSizeF &visibleSize, const QPointF &contentExtent)
{
    return {std::max(visibleSize.width(), contentExtent.x()) + canvasMargin,
            std::max(visibleSize.height(), contentExtent.y()) + canvasMargin};
}

} // namespace ulvo
