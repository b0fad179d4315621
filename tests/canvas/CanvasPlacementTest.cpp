// Where new nodes go and how far a node may grow: pure geometry, no views.

#include "canvas/CanvasPlacement.h"
#include "canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ulvo;

namespace {

// Whether a member of the group, placed at `origin`, comes within 10 points of a rectangle.
bool overlapsAny(const QList<QRectF> &rects, const QList<QRectF> &group, const QPointF &origin)
{
    // The 10 points are added around the group's member only, and QRectF::intersects does not
    // count touching edges, so a gap of exactly 10 is clear. Beside {100, 100, 200, 56}, which
    // ends at x 300, a node at x 310 grows to 300 and passes, while one at 305 grows to 295 and
    // overlaps.
    for (const QRectF &rect : group) {
        for (const QRectF &other : rects) {
            if (rect.translated(origin).adjusted(-10, -10, 10, 10).intersects(other))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(CanvasPlacementTest, AGroupGoesToTheNearestFreeOriginAndNeverOverANode)
{
    const QList<QRectF> node{{0, 0, 120, 56}};
    struct Case
    {
        const char *name;
        QList<QRectF> occupied;
        // Members are relative to the group's origin. In the last case the first member would be
        // free at (300, 100), but the second, 200 lower, would land exactly on the node at (300,
        // 300), so the whole group has to move.
        QList<QRectF> group;
        QPointF desired;
        // Unset: anywhere free near the desired origin.
        std::optional<QPointF> expected;
    };
    const Case cases[] = {
        {"a free spot is kept exactly", {{100, 100, 200, 56}}, node, {400, 300}, QPointF(400, 300)},
        {"10 points clear is free", {{100, 100, 200, 56}}, node, {310, 100}, QPointF(310, 100)},
        {"closer than that is not", {{100, 100, 200, 56}}, node, {305, 100}, {}},
        {"origins stay at least 10 from the edges", {}, node, {-50, 4}, QPointF(10, 10)},
        {"a node on the spot pushes the new one beside it",
         {{100, 100, 200, 56}},
         node,
         {100, 100},
         {}},
        {"a second pick at the same point",
         {{100, 100, 120, 56}, {100, 157, 120, 56}},
         node,
         {100, 100},
         {}},
        {"a group clears with every member",
         {{300, 300, 120, 56}},
         {{0, 0, 120, 56}, {0, 200, 120, 56}},
         {300, 100},
         {}},
    };
    for (const Case &c : cases) {
        const OccupiedArea area(c.occupied);
        const QPointF origin = freeOrigin(area, c.group, c.desired);
        // Where no origin is given the exact spot is left open, and the checks below bound it
        // instead: clear of the nodes, at least 10 from the left and top, and within 200 of the
        // wish.
        if (c.expected) {
            EXPECT_EQ(origin, *c.expected) << c.name;
        }
        EXPECT_FALSE(overlapsAny(c.occupied, c.group, origin)) << c.name;
        EXPECT_GE(origin.x(), 10) << c.name;
        EXPECT_GE(origin.y(), 10) << c.name;
        const double distance = std::hypot(origin.x() - c.desired.x(), origin.y() - c.desired.y());
        EXPECT_LE(distance, 200) << c.name << " lands near where it was asked for";
    }
}

TEST(CanvasPlacementTest, ACrowdedNeighbourhoodSendsTheGroupBelowEverything)
{
    // A wall far wider and higher than the search reaches.
    QList<QRectF> wall;
    for (int row = 0; row < 80; ++row) {
        // The cells abut without gaps and cover 8000 by 4800 points, so (2000, 2000) has at least
        // 2000 points of wall in every direction.
        for (int column = 0; column < 80; ++column)
            wall.append(QRectF(column * 100.0, row * 60.0, 100, 60));
    }
    const OccupiedArea area(wall);
    const QPointF origin = freeOrigin(area, {{0, 0, 120, 56}}, {2000, 2000});
    EXPECT_EQ(origin.x(), 2000);
    EXPECT_GE(origin.y(), 80 * 60.0);
    EXPECT_FALSE(overlapsAny(wall, {{0, 0, 120, 56}}, origin));
}

TEST(CanvasPlacementTest, RoomToTheRightEndsAtTheNearestNodeBeside)
{
    const QList<QRectF> frames{
        {0, 0, 400, 56},     // 0
        {260, 0, 150, 56},   // 1
        {100, 30, 100, 56},  // 2: shares part of the height of 0, 1 and the note
        {0, 200, 100, 56},   // 3
        {500, 256, 100, 56}, // 4: only touches the height of 3
        {120, 0, 50, 150},   // 5: a tall note
        {300, 150, 50, 100}, // 6: starts above 3 and reaches into its height
    };
    // Room runs from left edge to left edge, so a frame that starts inside another one still
    // limits it. For 5 at x 120, frame 2 at 100 starts too far left to count, and 1 at 260 gives
    // 260 - 120 = 140.
    const QList<double> rooms = roomsToTheRight(frames);
    ASSERT_EQ(rooms.size(), frames.size());
    EXPECT_EQ(rooms[0], 100) << "2 starts 100 right of it, before the note and 1";
    EXPECT_EQ(rooms[1], unboundedRoom);
    EXPECT_EQ(rooms[2], 20) << "the note";
    EXPECT_EQ(rooms[3], 300) << "6, not 4, which only touches it";
    EXPECT_EQ(rooms[5], 140) << "1";
    EXPECT_EQ(rooms[6], unboundedRoom);
}

TEST(CanvasPlacementTest, AWidthHeldBackByANeighbourKeepsWhatItsPortsAndBadgeNeed)
{
    struct Case
    {
        const char *name;
        double wanted;
        double room;
        // Width of the port row before the 20 points of margin: six ports take 38 × 6 - 6 = 222
        // and need 242. The minimums give way only to the wanted width, which is why a node asking
        // for 120 gets 120.
        double ports;
        double width;
    };
    const Case cases[] = {
        {"room enough", 300, 400, 70, 300},
        {"stops at the neighbour", 400, 260, 70, 260},
        {"never below the compact width", 400, 60, 70, nodemetrics::compactWidth},
        {"nor below what its ports need", 400, 60, 38 * 6 - 6, 38 * 6 - 6 + 20},
        {"nor wider than it asked for", 120, 60, 70, 120},
        {"unbounded", 400, unboundedRoom, 70, 400},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(widthWithin(c.wanted, c.room, c.ports), c.width) << c.name;
}
