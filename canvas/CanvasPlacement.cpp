#include "canvas/CanvasPlacement.h"

#include "canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace ulvo {

namespace {

constexpr double cellSize = 256.0;
// Candidate origins lie half a grid step apart, up to this many steps from the desired one.
constexpr double searchStep = canvasGridSize / 2;
constexpr int searchRings = 120;
constexpr double smallestPlacedOrigin = 10.0;
// Space kept between a placed node and the nodes around it, beyond the room its frame leaves
// around its body: links between neighbours stay visible.
constexpr double clearance = 10.0;
// Space left above a group that finds no room nearby and goes below everything.
constexpr double gapBelow = 20.0;

quint64 cellKey(qint64 x, qint64 y)
{
    return (quint64(quint32(qint32(x))) << 32) | quint32(qint32(y));
}

qint64 cellOf(double coordinate)
{
    return qint64(std::floor(coordinate / cellSize));
}

} // namespace

OccupiedArea::OccupiedArea(const QList<QRectF> &rects)
{
    for (const QRectF &rect : rects)
        add(rect);
}

template <typename Visit> void OccupiedArea::forEachCell(const QRectF &rect, Visit visit) const
{
    for (qint64 x = cellOf(rect.left()); x <= cellOf(rect.right()); ++x) {
        for (qint64 y = cellOf(rect.top()); y <= cellOf(rect.bottom()); ++y)
            visit(cellKey(x, y));
    }
}

void OccupiedArea::add(const QRectF &rect)
{
    if (rect.isEmpty())
        return;
    const qsizetype index = m_rects.size();
    m_rects.append(rect);
    m_bottom = std::max(m_bottom, rect.bottom());
    forEachCell(rect, [&](quint64 key) { m_cells[key].append(index); });
}

bool OccupiedArea::isFree(const QRectF &rect) const
{
    bool free = true;
    forEachCell(rect, [&](quint64 key) {
        if (!free)
            return;
        const auto cell = m_cells.constFind(key);
        if (cell == m_cells.cend())
            return;
        for (qsizetype index : *cell) {
            if (m_rects[index].intersects(rect)) {
                free = false;
                return;
            }
        }
    });
    return free;
}

QPointF freeOrigin(const OccupiedArea &occupied, const QList<QRectF> &group, const QPointF &desired)
{
    const auto fits = [&](const QPointF &origin) {
        return std::all_of(group.cbegin(), group.cend(), [&](const QRectF &rect) {
            return occupied.isFree(
                rect.translated(origin).adjusted(-clearance, -clearance, clearance, clearance));
        });
    };
    const QPointF start(std::max(desired.x(), smallestPlacedOrigin),
                        std::max(desired.y(), smallestPlacedOrigin));
    if (fits(start))
        return start;

    // Ring by ring outwards; a ring's nearest corner is no closer than its radius, so the search
    // ends as soon as that radius passes the best distance found.
    std::optional<QPointF> best;
    double bestDistance = 0.0;
    for (int ring = 1; ring <= searchRings; ++ring) {
        if (best && ring * searchStep > bestDistance)
            break;
        for (int i = -ring; i <= ring; ++i) {
            for (int j = -ring; j <= ring; ++j) {
                if (std::max(std::abs(i), std::abs(j)) != ring)
                    continue;
                const QPointF candidate = start + QPointF(i * searchStep, j * searchStep);
                if (candidate.x() < smallestPlacedOrigin || candidate.y() < smallestPlacedOrigin)
                    continue;
                const double distance = std::hypot(i * searchStep, j * searchStep);
                if (best && distance >= bestDistance)
                    continue;
                if (fits(candidate)) {
                    best = candidate;
                    bestDistance = distance;
                }
            }
        }
    }
    if (best)
        return *best;
    double top = 0.0;
    if (!group.isEmpty()) {
        top = group.first().top();
        for (const QRectF &rect : group)
            top = std::min(top, rect.top());
    }
    return {start.x(), occupied.bottom() + gapBelow - top};
}

QList<double> roomsToTheRight(const QList<QRectF> &frames)
{
    QList<double> rooms(frames.size(), unboundedRoom);
    QList<qsizetype> byTop(frames.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::sort(byTop.begin(), byTop.end(),
              [&](qsizetype a, qsizetype b) { return frames[a].top() < frames[b].top(); });
    double tallest = 0.0;
    for (const QRectF &frame : frames)
        tallest = std::max(tallest, frame.height());

    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRectF &frame = frames[i];
        // Only frames whose top lies within the tallest frame's height above this one's top,
        // and above its bottom, can share some of its height.
        auto first = std::lower_bound(
            byTop.cbegin(), byTop.cend(), frame.top() - tallest,
            [&](qsizetype index, double top) { return frames[index].top() < top; });
        for (auto it = first; it != byTop.cend() && frames[*it].top() < frame.bottom(); ++it) {
            const QRectF &other = frames[*it];
            if (*it == i || other.bottom() <= frame.top() || other.left() <= frame.left())
                continue;
            rooms[i] = std::min(rooms[i], other.left() - frame.left());
        }
    }
    return rooms;
}

} // namespace ulvo
