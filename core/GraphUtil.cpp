/*
 * Finds connected nodes, groups them and puts each group in running order. The public functions
 * turn node and link lists into a Graph of integer positions, work on those, and map the positions
 * back to nodes. executionSequence combines the steps: walk collects a group, orderGroup sorts it
 * by its links, and the groups are then sorted by the height of their top node. Nodes are matched
 * by id, not by pointer.
 */
#include "core/GraphUtil.h"

#include <QHash>

#include <deque>
#include <vector>

namespace ulvo {

namespace {

// Nodes and links by position, so that every walk below is a pass over adjacency lists instead
// of a search through the whole link list.
struct Graph
{
    QHash<QString, int> index;
    std::vector<std::shared_ptr<Node>> nodes;
    struct Ends
    {
        int from;
        int to;
    };
    std::vector<Ends> links;
    // Both adjacency lists grow together with nodes, so one position is valid in all three.
    std::vector<std::vector<int>> outgoing; // link positions per node, in list order
    std::vector<std::vector<int>> incoming;

    // Returns the position for the node's id, adding the node on first sight; a second object with
    // the same id gets the position of the first.
    int add(const std::shared_ptr<Node> &node)
    {
        const auto it = index.constFind(node->id());
        if (it != index.constEnd())
            return *it;
        const int position = int(nodes.size());
        index.insert(node->id(), position);
        nodes.push_back(node);
        outgoing.emplace_back();
        incoming.emplace_back();
        return position;
    }

    // Links whose ports lost their node join as (-1, -1) and are never followed.
    Graph(const LinkList &list, const NodeList &extra = {})
    {
        index.reserve(list.size() + extra.size());
        // The extra nodes go in first, so nodes without any link have a position too and find()
        // succeeds for them.
        for (const auto &node : extra)
            add(node);
        links.reserve(list.size());
        for (const auto &link : list) {
            const std::shared_ptr<Node> from = link->from()->node();
            const std::shared_ptr<Node> to = link->to()->node();
            if (!from || !to) {
                // The placeholder keeps positions in links equal to those in the given list;
                // groupLinks uses them to index that list.
                links.push_back({-1, -1});
                continue;
            }
            // Both ends are added before the adjacency lists are indexed, because add() may
            // enlarge those lists. The braces fix the order: from first, then to.
            const Ends ends{add(from), add(to)};
            links.push_back(ends);
            outgoing[ends.from].push_back(int(links.size() - 1));
            incoming[ends.to].push_back(int(links.size() - 1));
        }
    }

    // Gives -1 for an unknown id. The callers index with the result unchecked, so each passes the
    // node it will look up as an extra.
    int find(const Node &node) const { return index.value(node.id(), -1); }
};

// Collects the nodes reachable from start, with start first. Nodes are marked when they are
// discovered, not when they are visited, so cycles end and no node is listed twice. Sharing found
// between calls keeps later walks out of groups already taken.
std::vector<int> walk(const Graph &graph, int start, GraphUtil::Direction direction,
                      std::vector<bool> &found)
{
    std::vector<int> result{start};
    found[start] = true;
    std::deque<int> work{start};
    std::vector<int> neighbours;
    while (!work.empty()) {
        const int current = work.front();
        work.pop_front();
        neighbours.clear();
        if (direction & GraphUtil::downstream) {
            for (int link : graph.outgoing[current])
                neighbours.push_back(graph.links[link].to);
        }
        if (direction & GraphUtil::upstream) {
            for (int link : graph.incoming[current])
                neighbours.push_back(graph.links[link].from);
        }
        for (int neighbour : neighbours) {
            if (!found[neighbour]) {
                found[neighbour] = true;
                result.push_back(neighbour);
                // Pushing to the front visits the last neighbour found first. If A leads to B and
                // C, the result begins A, B, C, but C's neighbours are listed before B's.
                work.push_front(neighbour);
            }
        }
    }
    return result;
}

// A link between two members is listed twice, once as outgoing and once as incoming, and a link
// from a node to itself is too. orderGroup counts on both copies.
std::vector<int> groupLinkPositions(const Graph &graph, const std::vector<int> &group)
{
    std::vector<int> result;
    for (int node : group) {
        result.insert(result.end(), graph.outgoing[node].begin(), graph.outgoing[node].end());
        result.insert(result.end(), graph.incoming[node].begin(), graph.incoming[node].end());
    }
    return result;
}

// Kahn's order over a list in which every inner link is listed twice: a node is ready once both
// copies of every link into it are gone, and nodes that become ready go to the front, so the
// last of them runs first.
std::vector<int> orderGroup(const Graph &graph, const std::vector<int> &groupLinks,
                            const std::vector<int> &group)
{
    QHash<int, int> entering;
    QHash<int, std::vector<int>> leaving; // positions in groupLinks, in list order
    for (int link : groupLinks) {
        const Graph::Ends &ends = graph.links[link];
        // Only orderedGroup can bring in such placeholders, since it passes all positions; the
        // adjacency lists never hold them.
        if (ends.from < 0)
            continue;
        // Each listed copy is counted here and stored in leaving, so the two stay in balance
        // however often a link is listed.
        ++entering[ends.to];
        leaving[ends.from].push_back(link);
    }

    std::deque<int> ready;
    for (int node : group) {
        // value() gives 0 for a node that no link enters, so unlinked nodes are ready at once, in
        // group order.
        if (entering.value(node) == 0)
            ready.push_back(node);
    }

    std::vector<int> result;
    result.reserve(group.size());
    // For A→B, A→C, B→D and C→D, each listed twice, B and C start at 2 and D at 4. After A, B
    // becomes ready and then C is put before it, so the order is A, C, B, D. Nodes on a cycle, and
    // those behind it, never reach 0 and are left out of the result.
    while (!ready.empty()) {
        const int node = ready.front();
        ready.pop_front();
        result.push_back(node);
        const auto out = leaving.constFind(node);
        if (out == leaving.constEnd())
            continue;
        for (int link : *out) {
            const int target = graph.links[link].to;
            if (--entering[target] == 0)
                ready.push_front(target);
        }
    }
    return result;
}

// Stable, and for fewer than 64 elements exactly an insertion sort: each element moves towards
// the front past every element it goes before and stops at the first it does not. Longer lists
// are cut into such sorted runs and merged, taking from the right run only when its element goes
// before the left one.
template <typename T, typename Before> void sortStably(std::vector<T> &items, Before before)
{
    auto insertionSort = [&](size_t begin, size_t end) {
        for (size_t i = begin + 1; i < end; ++i) {
            // The item is taken out first, leaving a gap that moves forward until the item's place
            // is found.
            T item = std::move(items[i]);
            size_t j = i;
            while (j > begin && before(item, items[j - 1])) {
                items[j] = std::move(items[j - 1]);
                --j;
            }
            items[j] = std::move(item);
        }
    };
    if (items.size() < 64) {
        insertionSort(0, items.size());
        return;
    }
    constexpr size_t run = 32;
    for (size_t begin = 0; begin < items.size(); begin += run)
        insertionSort(begin, std::min(items.size(), begin + run));
    std::vector<T> merged;
    merged.reserve(items.size());
    // Sorted runs double in width with each pass. With 100 items, the runs of 32, 32, 32 and 4
    // become 64 and 36, and then one run of 100.
    for (size_t width = run; width < items.size(); width *= 2) {
        merged.clear();
        for (size_t begin = 0; begin < items.size(); begin += 2 * width) {
            const size_t middle = std::min(items.size(), begin + width);
            const size_t end = std::min(items.size(), begin + 2 * width);
            size_t left = begin, right = middle;
            while (left < middle && right < end) {
                // On a tie the left element is taken, which keeps equal elements in their earlier
                // order.
                if (before(items[right], items[left]))
                    merged.push_back(std::move(items[right++]));
                else
                    merged.push_back(std::move(items[left++]));
            }
            while (left < middle)
                merged.push_back(std::move(items[left++]));
            while (right < end)
                merged.push_back(std::move(items[right++]));
        }
        // The swapped-out vector holds only moved-from elements, which the next pass clears before
        // reuse.
        items.swap(merged);
    }
}

QPointF positionOf(const Node &node)
{
    // Every node has its position from its constructor; one without it counts as the origin.
    return node.canvasOrigin().value_or(QPointF());
}

// Both coordinates must be smaller, so (0, 20) and (10, 10) are unordered either way. This is not
// the strict weak ordering that std::sort and std::stable_sort require, and the outcome depends on
// the exact steps of sortStably.
bool aboveAndLeft(const QPointF &a, const QPointF &b)
{
    return a.x() < b.x() && a.y() < b.y();
}

// The top node of a group, with positions read once per node.
int topOf(const std::vector<int> &group, const std::vector<QPointF> &positions)
{
    if (group.empty())
        return -1;
    std::vector<int> sorted = group;
    // With (10, 10), (0, 20), (5, 5) in that order, the front stays (10, 10): (5, 5) is compared
    // with (0, 20) first and stops there. A different sorting method could pick another top node.
    sortStably(sorted, [&](int a, int b) { return aboveAndLeft(positions[a], positions[b]); });
    return sorted.front();
}

NodeList toNodes(const Graph &graph, const std::vector<int> &positions)
{
    NodeList list;
    list.reserve(positions.size());
    for (int position : positions)
        list.append(graph.nodes[position]);
    return list;
}

} // namespace

QList<NodeList> GraphUtil::executionSequence(const NodeList &nodes, const LinkList &links)
{
    // Passing nodes as extras gives unlinked ones a group of their own; nodes known only through
    // links join the group that reaches them.
    const Graph graph(links, nodes);
    std::vector<QPointF> positions(graph.nodes.size());
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        positions[i] = positionOf(*graph.nodes[i]);

    std::vector<bool> grouped(graph.nodes.size(), false);
    struct Group
    {
        std::vector<int> order;
        double topY;
    };
    std::vector<Group> groups;
    for (const auto &node : nodes) {
        const int start = graph.find(*node);
        // An earlier walk already took this node into its group, so each connected group is built
        // once.
        if (grouped[start])
            continue;
        // Following links both ways gathers the whole connected group, so both ends of every link
        // that orderGroup sees are members.
        const std::vector<int> members = walk(graph, start, both, grouped);
        const int top = topOf(members, positions);
        groups.push_back({orderGroup(graph, groupLinkPositions(graph, members), members),
                          top < 0 ? 0.0 : positions[top].y()});
    }

    // Groups whose top nodes are equally high keep the order in which the node list first reached
    // them.
    sortStably(groups, [](const Group &a, const Group &b) { return a.topY < b.topY; });

    // There is one entry per group, even an empty one when all its nodes lie on a cycle.
    QList<NodeList> result;
    result.reserve(qsizetype(groups.size()));
    for (const Group &group : groups)
        result.append(toNodes(graph, group.order));
    return result;
}

// The start node must not be null; it is the first entry of the result, even without links.
NodeList GraphUtil::connectedNodes(const std::shared_ptr<Node> &start, const LinkList &links,
                                   Direction direction)
{
    const Graph graph(links, {start});
    std::vector<bool> found(graph.nodes.size(), false);
    return toNodes(graph, walk(graph, graph.find(*start), direction, found));
}

// Leaving links come before entering ones, each in list order; a link from the node to itself
// appears in both parts.
LinkList GraphUtil::links(const Node &node, const LinkList &links)
{
    LinkList leaving;
    LinkList entering;
    for (const auto &link : links) {
        const std::shared_ptr<Node> from = link->from()->node();
        const std::shared_ptr<Node> to = link->to()->node();
        if (from && from->id() == node.id())
            leaving.append(link);
        if (to && to->id() == node.id())
            entering.append(link);
    }
    return leaving + entering;
}

// Gives the links in the doubled form that orderedGroup accepts: a link with both ends in the
// group appears twice.
LinkList GraphUtil::groupLinks(const NodeList &group, const LinkList &links)
{
    const Graph graph(links, group);
    LinkList result;
    for (const auto &node : group) {
        const int position = graph.find(*node);
        for (int link : graph.outgoing[position])
            result.append(links[link]);
        for (int link : graph.incoming[position])
            result.append(links[link]);
    }
    return result;
}

// Repeated entries in groupLinks count as separate links. A member entered by a link from a node
// outside the group never becomes ready and is missing from the result.
NodeList GraphUtil::orderedGroup(const LinkList &groupLinks, const NodeList &group)
{
    const Graph graph(groupLinks, group);
    std::vector<int> positions(groupLinks.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    std::vector<int> members;
    members.reserve(group.size());
    for (const auto &node : group)
        members.push_back(graph.find(*node));
    return toNodes(graph, orderGroup(graph, positions, members));
}

// Uses the same sort and comparison as topOf, so both choose the same top node for the same order
// of members; an empty group gives null.
std::shared_ptr<Node> GraphUtil::topNode(const NodeList &group)
{
    std::vector<std::shared_ptr<Node>> sorted(group.begin(), group.end());
    if (sorted.empty())
        return nullptr;
    sortStably(sorted, [](const std::shared_ptr<Node> &a, const std::shared_ptr<Node> &b) {
        return isAboveAndLeft(*a, *b);
    });
    return sorted.front();
}

bool GraphUtil::isAboveAndLeft(const Node &a, const Node &b)
{
    return aboveAndLeft(positionOf(a), positionOf(b));
}

// Compares only the heights of the two top nodes. An empty group counts as height 0, and equal
// heights give false.
bool GraphUtil::isGroupAbove(const NodeList &a, const NodeList &b)
{
    const std::shared_ptr<Node> topA = topNode(a);
    const std::shared_ptr<Node> topB = topNode(b);
    const double yA = topA ? positionOf(*topA).y() : 0.0;
    const double yB = topB ? positionOf(*topB).y() : 0.0;
    return yA < yB;
}

NodeList GraphUtil::flatten(const QList<NodeList> &groups)
{
    NodeList flat;
    for (const NodeList &group : groups)
        flat += group;
    return flat;
}

} // namespace ulvo
