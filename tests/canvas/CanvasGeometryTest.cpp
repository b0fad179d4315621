#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasZoom.h"
#include "canvas/LinkGeometry.h"
#include "records/OptionHolder.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <algorithm>
#include <cmath>

using namespace ulvo;

TEST(CanvasGeometryTest, NodeWidthFollowsPortsAndLabelWithinItsBounds)
{
    struct Case
    {
        const char *name;
        double labelWidth;
        int inputs;
        int outputs;
        double width;
    };
    const Case cases[] = {
        {"label decides without ports", 50.0, 0, 0, 50 + 24 + 20},
        {"label width is rounded up", 50.2, 0, 0, 51 + 24 + 20},
        {"two inputs and one output: 38 × 2 - 6", 10.0, 2, 1, 70 + 20},
        {"outputs count as well", 10.0, 1, 3, 38 * 3 - 6 + 20},
        {"never wider than 400", 600.0, 0, 0, 400},
        {"wide port rows are held too", 10.0, 12, 0, 400},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(nodeViewWidth(c.labelWidth, c.inputs, c.outputs), c.width) << c.name;
    EXPECT_DOUBLE_EQ(minimumPortWidth(0, 0), -6.0);
    // The badge row of a Request node needs its margins, the badge and the spacing.
    EXPECT_DOUBLE_EQ(requestNodeViewWidth(50.0, 0, 1), 20 + 36 + 8 + 50 + 20);
    EXPECT_DOUBLE_EQ(requestNodeViewWidth(500.0, 0, 1), 400);
    EXPECT_DOUBLE_EQ(requestNodeViewWidth(10.0, 5, 0), 38 * 5 - 6 + 20);
}

TEST(CanvasGeometryTest, PortRectanglesFollowTheirIndexAndDirection)
{
    EXPECT_EQ(inletFrame(0), QRectF(18, 2, 16, 16));
    EXPECT_EQ(inletFrame(1), QRectF(56, 2, 16, 16));
    EXPECT_EQ(outletFrame(0, 56), QRectF(18, 38, 16, 16));
    EXPECT_EQ(outletFrame(2, 80), QRectF(94, 62, 16, 16));

    const QRectF frame(18, 2, 16, 16);
    EXPECT_EQ(portHighlightRect(frame, false), QRectF(14, -2, 24, 24));
    EXPECT_EQ(portHitRect(frame, false, PortDirection::input), QRectF(12, -6, 28, 24));
    EXPECT_EQ(portHitRect(frame, false, PortDirection::output), QRectF(12, 2, 28, 24));
    EXPECT_EQ(portHitRect(frame, false, std::nullopt), QRectF(12, -2, 28, 24));
    // The free end of a dragged link sits 6 left of and 8 above its frame.
    EXPECT_EQ(portHighlightRect(QRectF(100, 100, 16, 16), true), QRectF(94, 92, 16, 16));
    EXPECT_EQ(portHitRect(QRectF(100, 100, 16, 16), true, std::nullopt), QRectF(94, 92, 16, 16));
}

// Views of one shape share an outline; each shape still gets its own notches. Asked in turn, so
// that an outline kept for one shape would show up under another.
TEST(CanvasGeometryTest, BodyOutlineHasANotchPerPortOfItsOwnShape)
{
    struct Case
    {
        const char *name;
        QSizeF size;
        int inputs;
        int outputs;
        QPointF point;
        bool inside;
    };
    // Inputs are centred on the body's top edge (y 10) at x 26, 64, ...; outputs on its bottom.
    const Case cases[] = {
        {"body", {240, 56}, 2, 1, {120, 28}, true},
        {"second input's notch", {240, 56}, 2, 1, {64, 14}, false},
        {"no second input: body", {240, 56}, 1, 1, {64, 14}, true},
        {"output's notch", {240, 56}, 1, 1, {26, 42}, false},
        {"taller: that point is body", {240, 80}, 1, 1, {26, 42}, true},
        {"taller: the notch moved down", {240, 80}, 1, 1, {26, 66}, false},
        {"no ports: no notch", {240, 56}, 0, 0, {26, 14}, true},
        {"wider: body further right", {300, 56}, 0, 0, {280, 28}, true},
        {"narrower: the inset", {240, 56}, 0, 0, {235, 28}, false},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            const QPainterPath outline = nodeBodyOutline(c.size, c.inputs, c.outputs);
            EXPECT_EQ(outline.contains(c.point), c.inside) << c.name << ", round " << round;
        }
    }
}

TEST(CanvasGeometryTest, SnappingRoundsToTheGridWithHalvesAwayFromZero)
{
    struct Case
    {
        double value;
        double snapped;
    };
    const Case cases[] = {{18.9, 0}, {19, 38},    {57, 76},   {56.9, 38},
                          {0, 0},    {-18.9, -0}, {-19, -38}, {380, 380}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(snapToGrid(c.value), c.snapped) << c.value;
    EXPECT_EQ(snapToGrid(QPointF(18.9, 57)), QPointF(0, 76));
}

TEST(CanvasGeometryTest, NodesAddedFromAPortLandOnTheGridBesideIt)
{
    EXPECT_EQ(nodeOriginFromPort(QPointF(100, 200), PortDirection::output), QPointF(76, 228));
    // Two steps above an input would be negative: 10, snapped to 0.
    EXPECT_EQ(nodeOriginFromPort(QPointF(100, 50), PortDirection::input), QPointF(76, 0));
    EXPECT_EQ(nodeOriginFromPort(QPointF(400, 400), PortDirection::input), QPointF(380, 342));
}

TEST(CanvasGeometryTest, DropPointAndCanvasSize)
{
    // The pointer at the image's vertical centre puts the image's top at the drop point.
    EXPECT_EQ(dropPoint(QPointF(120, 200), QPointF(100, 180)), QPointF(100, 220));
    EXPECT_EQ(dropPoint(QPointF(3, 4), QPointF(-10, 2)), QPointF(10, 10));
    EXPECT_EQ(atLeastTen(QPointF(3, 500)), QPointF(10, 500));

    EXPECT_EQ(requiredCanvasSize(QSizeF(800, 600), QPointF(0, 0)), QSizeF(920, 720));
    EXPECT_EQ(requiredCanvasSize(QSizeF(800, 600), QPointF(2240, 100)), QSizeF(2360, 720));
}

TEST(CanvasGeometryTest, LinkCurveBendsByAtMostSixteen)
{
    const QRectF output(100, 100, 16, 16);
    struct Case
    {
        const char *name;
        QRectF from;
        QRectF to;
        bool fromIsInput;
        QPointF start;
        QPointF end;
        double bend;
    };
    const Case cases[] = {
        // An output straight above an input: a straight line.
        {"aligned, output above",
         output,
         QRectF(100, 300, 16, 16),
         false,
         {108, 308},
         {108, 108},
         0},
        // An output below its input bends fully even when aligned.
        {"aligned, output below",
         QRectF(100, 300, 16, 16),
         QRectF(100, 100, 16, 16),
         false,
         {108, 108},
         {108, 308},
         16},
        {"ends 4 apart", output, QRectF(104, 100, 16, 16), false, {112, 108}, {108, 108}, 4},
        {"ends 200 apart", output, QRectF(300, 100, 16, 16), false, {308, 108}, {108, 108}, 16},
        {"drawn from the input end",
         QRectF(300, 300, 16, 16),
         output,
         true,
         {308, 308},
         {108, 108},
         16},
    };
    for (const Case &c : cases) {
        const LinkCurve curve = linkCurve(c.from, c.to, c.fromIsInput);
        EXPECT_EQ(curve.start, c.start) << c.name;
        EXPECT_EQ(curve.end, c.end) << c.name;
        EXPECT_EQ(curve.middle, (c.start + c.end) / 2) << c.name;
        EXPECT_EQ(curve.control1, QPointF(c.start.x(), c.start.y() - c.bend)) << c.name;
        EXPECT_EQ(curve.control2, QPointF(c.end.x(), c.end.y() + c.bend)) << c.name;

        // The drawn line leaves an 8-point disc clear around each end; ends closer than 16
        // leave nothing to draw.
        const QPainterPath drawn = curve.trimmedPath(8);
        if (QLineF(c.start, c.end).length() <= 16) {
            EXPECT_TRUE(drawn.isEmpty()) << c.name;
            continue;
        }
        // A move and two quadratic segments, each kept as a cubic of three elements.
        ASSERT_EQ(drawn.elementCount(), 7) << c.name;
        const QPointF first = drawn.elementAt(0);
        const QPointF middle = drawn.elementAt(3);
        const QPointF last = drawn.elementAt(6);
        EXPECT_NEAR(QLineF(first, c.start).length(), 8, 0.01) << c.name;
        EXPECT_NEAR(QLineF(last, c.end).length(), 8, 0.01) << c.name;
        EXPECT_EQ(middle, curve.middle) << c.name;
        // Still on the curve: halfway along the first kept part lies on the full curve.
        const QPainterPath full = curve.path();
        const QPointF between = drawn.pointAtPercent(0.25);
        double nearest = 1e9;
        for (int i = 0; i <= 1000; ++i)
            nearest = std::min(nearest, QLineF(full.pointAtPercent(i / 1000.0), between).length());
        EXPECT_LT(nearest, 0.5) << c.name;
    }
    // A dragged link's free end with the frame (x, y, 16, 16) ends at (x + 2, y).
    const QRectF virtualEnd = portHitRect(QRectF(200, 50, 16, 16), true, std::nullopt);
    EXPECT_EQ(linkCurve(output, virtualEnd, false).start, QPointF(202, 50));
}

TEST(CanvasGeometryTest, LinksAreHitFourPointsOffTheLineButNotSix)
{
    // A vertical straight link from (108, 308) up to (108, 108).
    const LinkCurve curve = linkCurve(QRectF(100, 100, 16, 16), QRectF(100, 300, 16, 16), false);
    EXPECT_TRUE(linkContains(curve, QPointF(108, 200)));
    EXPECT_TRUE(linkContains(curve, QPointF(112, 200)));
    EXPECT_TRUE(linkContains(curve, QPointF(104, 200)));
    EXPECT_FALSE(linkContains(curve, QPointF(114, 200)));
    EXPECT_FALSE(linkContains(curve, QPointF(102, 200)));
    // Round caps: 4 past the end still hits.
    EXPECT_TRUE(linkContains(curve, QPointF(108, 104)));
    EXPECT_FALSE(linkContains(curve, QPointF(108, 102)));
}

TEST(CanvasGeometryTest, SelectionRectangleRunsBetweenThePorts)
{
    EXPECT_EQ(linkSelectionRect(QRectF(100, 100, 16, 16), QRectF(100, 300, 16, 16)),
              QRectF(108, 118, 1, 180));
    EXPECT_EQ(linkSelectionRect(QRectF(300, 100, 16, 16), QRectF(100, 300, 16, 16)),
              QRectF(108, 118, 200, 180));
}

TEST(CanvasGeometryTest, ZoomFollowsALogarithmicCurveWithinItsLimits)
{
    using namespace canvaszoom;
    EXPECT_DOUBLE_EQ(wheelMagnification(1.0, 100, true), 2.0);
    EXPECT_DOUBLE_EQ(wheelMagnification(2.0, -100, true), 1.0);
    EXPECT_DOUBLE_EQ(wheelMagnification(1.3, 0, true), 1.3);
    // A wheel without precise deltas counts lines of 10 points.
    EXPECT_DOUBLE_EQ(wheelMagnification(1.0, 10, false), 2.0);
    EXPECT_DOUBLE_EQ(wheelMagnification(1.0, -1000, true), minimumMagnification);
    EXPECT_DOUBLE_EQ(wheelMagnification(3.0, 1000, true), maximumMagnification);

    EXPECT_EQ(steppedPercentage(100, true), 110);
    EXPECT_EQ(steppedPercentage(100, false), 90);
    EXPECT_EQ(steppedPercentage(25, false), 25);
    EXPECT_EQ(steppedPercentage(400, true), 400);
    EXPECT_EQ(roundedPercentage(1.234), 123);
    EXPECT_EQ(roundedPercentage(0.125), 13) << "halves away from zero";

    auto options = std::make_shared<OptionHolder>();
    EXPECT_EQ(storedPercentage(options), 100) << "a missing zoom reads as 100, not 0";
    options->setString(QStringLiteral("abc"), QStringLiteral("project.options.zoomLevel"));
    EXPECT_EQ(storedPercentage(options), 100);
    options->setInt(150, QStringLiteral("project.options.zoomLevel"));
    EXPECT_EQ(storedPercentage(options), 150);
    EXPECT_EQ(storedPercentage(nullptr), 100);
}
