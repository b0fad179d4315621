#pragma once

#include "graph/PortTypes.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ulvo {

// The canvas's measures and the pure geometry built on them. Everything here is in canvas
// points (origin top left, y downwards) and independent of the zoom, so views, hit tests and
// tests share one definition.

// Grid step read by snapping, grid drawing and the placement of nodes added from a port.
inline constexpr double canvasGridSize = 38.0;

namespace nodemetrics {
// Space between a node view's bounds and its body: room for the shadow, notches and outline.
inline constexpr double inset = 10.0;
inline constexpr double portDiameter = 16.0;
// Ports follow each other every 28 + 10 points.
inline constexpr double portStep = 38.0;
// (left inset + right inset) / 2 + 8: the first port's left edge.
inline constexpr double firstPortX = 18.0;
inline constexpr double cornerRadius = 4.0;
inline constexpr double nodeHeight = 56.0;
inline constexpr double newNodeWidth = 240.0;
inline constexpr double labelWidthCap = 1000.0;
inline constexpr double maximumWidth = 400.0;
// The label runs from 20 after the leading edge to 20 before the trailing one.
inline constexpr double labelMargin = 20.0;
// A Request node's method badge, and the space between it and the label.
inline constexpr double badgeWidth = 36.0;
inline constexpr double badgeHeight = 15.0;
inline constexpr double badgeSpacing = 8.0;
// The narrowest a node is held back to by a neighbour: room for a badge and a few characters.
inline constexpr double compactWidth = 160.0;
} // namespace nodemetrics

// 38 × the larger count of visible inputs and outputs, less 6 (a node without ports gives -6,
// so its label decides the width).
double minimumPortWidth(int visibleInputs, int visibleOutputs);
// A plain node view's width for a label `labelTextWidth` wide: wide enough for its ports and
// its label with 24 points to spare, plus 20, never wider than 400.
double nodeViewWidth(double labelTextWidth, int visibleInputs, int visibleOutputs);
// A Request node view's width: its ports or label plus 20, and at least what the badge row
// needs (margins, badge, spacing, label); never wider than 400, past which the label is elided.
double requestNodeViewWidth(double labelTextWidth, int visibleInputs, int visibleOutputs);

// The width a view whose content asks for `wanted` takes when the next node beside it starts
// `room` to the right of its left edge: up to that node and no further, but never narrower than
// its ports and a short label need (nor wider than it asked for), so nodes placed close together
// stay usable and overlap only where they already did.
double widthWithin(double wanted, double room, double minimumPortWidth);

// The square of the i-th visible input (top edge) and output (bottom edge) of a node view
// `viewHeight` high, in the node view's coordinates.
QRectF inletFrame(int index);
QRectF outletFrame(int index, double viewHeight);

// The body of a node view `size` large, in its coordinates: the rounded rectangle inside the
// insets with a notch cut out for each visible input and output. Views of one shape share one
// path: cutting the notches is most of what opening a large project costs.
QPainterPath nodeBodyOutline(const QSizeF &size, int visibleInputs, int visibleOutputs);

// Where the pointer highlights a port: its frame grown by 4 (24 × 24). A virtual port (the free
// end of a dragged link) sits 6 left of and 8 above its frame.
QRectF portHighlightRect(const QRectF &frame, bool isVirtual);
// Where a link ends on a port: the frame grown by 6 left and right and 4 up and down, moved 4
// up for an input and 4 down for anything else (not moved when the port is gone).
QRectF portHitRect(const QRectF &frame, bool isVirtual, std::optional<PortDirection> direction);

// The nearest multiple of the grid step, halves away from zero.
double snapToGrid(double value);
QPointF snapToGrid(const QPointF &point);

// The origin of a node added from a port whose canvas point is `portPoint`: one grid step
// below an output, two above an input (10 when that is negative), snapped to the grid.
QPointF nodeOriginFromPort(const QPointF &portPoint, PortDirection portDirection);

// Where nodes dropped from the picker land: `pointer` is the drop location and `imageOrigin`
// the drag image's top-left corner, both in canvas points; never less than 10.
QPointF dropPoint(const QPointF &pointer, const QPointF &imageOrigin);
// A point raised to at least 10 in each coordinate: the smallest origin of added nodes.
QPointF atLeastTen(const QPointF &point);

// The canvas extends 120 points past the visible area and past its furthest content, and only
// grows to the right and downwards. `contentExtent` is the furthest point of any content.
QSizeF requiredCanvasSize(const QSizeF &visibleSize, const QPointF &contentExtent);

} // namespace ulvo
