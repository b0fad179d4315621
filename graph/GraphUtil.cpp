#include "graph/GraphUtil.h"

#include <QHash>

#include <deque>
#include <vector>

namespace ulvo {

namespace {

// Nodes and links by position, with the links of each node in flat arrays (in list order), so
// that every walk below is a pass over adjacency lists instead of a search through all links,
// and building it costs a handful of allocations whatever the size.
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
    std::vector<int> outStart, outLinks; // outLinks[outStart[n] .. outStart[n + 1]]
    std::vector<int> inStart, inLinks;

    struct Range
    {
        const int *first;
        const int *last;
        const int *begin() const { return first; }
        const int *end() const { return last; }
    };
    Range outgoing(int node) const
    {
        return {outLinks.data() + outStart[node], outLinks.data() + outStart[node + 1]};
    }
    Range incoming(int node) const
    {
        return {inLinks.data() + inStart[node], inLinks.data() + inStart[node + 1]};
    }

    int add(const std::shared_ptr<Node> &node)
    {
        const auto it = index.constFind(node->id());
        if (it != index.constEnd())
            return *it;
        const int position = int(nodes.size());
        index.insert(node->id(), position);
        nodes.push_back(node);
        return position;
    }

    // Links whose ports lost their node join as (-1, -1) and are never followed.
    Graph(const LinkList &list, const NodeList &extra = {})
    {
        index.reserve(list.size() + extra.size());
        nodes.reserve(size_t(extra.size()));
        for (const auto &node : extra)
            add(node);
        links.reserve(size_t(list.size()));
        for (const auto &link : list) {
            const std::shared_ptr<Node> from = link->from()->node();
            const std::shared_ptr<Node> to = link->to()->node();
            if (!from || !to)
                links.push_back({-1, -1});
            else
                links.push_back({add(from), add(to)});
        }

        const size_t count = nodes.size();
        outStart.assign(count + 1, 0);
        inStart.assign(count + 1, 0);
        for (const Ends &ends : links) {
            if (ends.from < 0)
                continue;
            ++outStart[ends.from + 1];
            ++inStart[ends.to + 1];
        }
        for (size_t n = 0; n < count; ++n) {
            outStart[n + 1] += outStart[n];
            inStart[n + 1] += inStart[n];
        }
        outLinks.resize(outStart[count]);
        inLinks.resize(inStart[count]);
        std::vector<int> outFill(outStart.begin(), outStart.end() - 1);
        std::vector<int> inFill(inStart.begin(), inStart.end() - 1);
        for (int link = 0; link < int(links.size()); ++link) {
            const Ends &ends = links[link];
            if (ends.from < 0)
                continue;
            outLinks[outFill[ends.from]++] = link;
            inLinks[inFill[ends.to]++] = link;
        }
    }

    int find(const Node &node) const { return index.value(node.id(), -1); }
};

std::vector<int> walk(const Graph &graph, int start, GraphUtil::Direction direction,
                      std::vector<char> &found)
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
            for (int link : graph.outgoing(current))
                neighbours.push_back(graph.links[link].to);
        }
        if (direction & GraphUtil::upstream) {
            for (int link : graph.incoming(current))
                neighbours.push_back(graph.links[link].from);
        }
        for (int neighbour : neighbours) {
            if (!found[neighbour]) {
                found[neighbour] = true;
                result.push_back(neighbour);
                work.push_front(neighbour);
            }
        }
    }
    return result;
}

std::vector<int> groupLinkPositions(const Graph &graph, const std::vector<int> &group)
{
    std::vector<int> result;
    for (int node : group) {
        for (int link : graph.outgoing(node))
            result.push_back(link);
        for (int link : graph.incoming(node))
            result.push_back(link);
    }
    return result;
}

// Per-node counters that the group ordering borrows and hands back zeroed, so that ordering
// every group of a graph costs as much as the groups themselves.
struct Scratch
{
    explicit Scratch(size_t nodes)
        : entering(nodes, 0), leavingCount(nodes, 0), leavingStart(nodes, 0)
    {}
    std::vector<int> entering;
    std::vector<int> leavingCount;
    std::vector<int> leavingStart;
    std::vector<int> leaving;
};

// Kahn's order over a list in which every inner link is listed twice: a node is ready once both
// copies of every link into it are gone, and nodes that become ready go to the front, so the
// last of them runs first.
std::vector<int> orderGroup(const Graph &graph, const std::vector<int> &groupLinks,
                            const std::vector<int> &group, Scratch &scratch)
{
    // The links each node sends, in list order, in one flat array.
    std::vector<int> senders;
    for (int link : groupLinks) {
        const Graph::Ends &ends = graph.links[link];
        if (ends.from < 0)
            continue;
        ++scratch.entering[ends.to];
        if (scratch.leavingCount[ends.from]++ == 0)
            senders.push_back(ends.from);
    }
    int offset = 0;
    for (int sender : senders) {
        scratch.leavingStart[sender] = offset;
        offset += scratch.leavingCount[sender];
        scratch.leavingCount[sender] = 0; // from here on: how many are filled in
    }
    scratch.leaving.resize(size_t(offset));
    for (int link : groupLinks) {
        const int from = graph.links[link].from;
        if (from >= 0)
            scratch.leaving[scratch.leavingStart[from] + scratch.leavingCount[from]++] = link;
    }

    std::deque<int> ready;
    for (int node : group) {
        if (scratch.entering[node] == 0)
            ready.push_back(node);
    }

    std::vector<int> result;
    result.reserve(group.size());
    while (!ready.empty()) {
        const int node = ready.front();
        ready.pop_front();
        result.push_back(node);
        const int first = scratch.leavingStart[node];
        const int count = scratch.leavingCount[node];
        for (int i = first; i < first + count; ++i) {
            const int target = graph.links[scratch.leaving[i]].to;
            if (--scratch.entering[target] == 0)
                ready.push_front(target);
        }
    }

    for (int link : groupLinks) {
        const Graph::Ends &ends = graph.links[link];
        if (ends.from >= 0) {
            scratch.entering[ends.to] = 0;
            scratch.leavingCount[ends.from] = 0;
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
    for (size_t width = run; width < items.size(); width *= 2) {
        merged.clear();
        for (size_t begin = 0; begin < items.size(); begin += 2 * width) {
            const size_t middle = std::min(items.size(), begin + width);
            const size_t end = std::min(items.size(), begin + 2 * width);
            size_t left = begin, right = middle;
            while (left < middle && right < end) {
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
        items.swap(merged);
    }
}

QPointF positionOf(const Node &node)
{
    // Every node has its position from its constructor; one without it counts as the origin.
    return node.canvasOrigin().value_or(QPointF());
}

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
    const Graph graph(links, nodes);
    std::vector<QPointF> positions(graph.nodes.size());
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        positions[i] = positionOf(*graph.nodes[i]);

    std::vector<char> grouped(graph.nodes.size(), false);
    Scratch scratch(graph.nodes.size());
    struct Group
    {
        std::vector<int> order;
        double topY;
    };
    std::vector<Group> groups;
    for (const auto &node : nodes) {
        const int start = graph.find(*node);
        if (grouped[start])
            continue;
        const std::vector<int> members = walk(graph, start, both, grouped);
        std::vector<int> order =
            orderGroup(graph, groupLinkPositions(graph, members), members, scratch);
        // The top node is that of the ordered group: the position test is no ordering, so the
        // walk's order of the same members can give another node.
        const int top = topOf(order, positions);
        groups.push_back({std::move(order), top < 0 ? 0.0 : positions[top].y()});
    }

    sortStably(groups, [](const Group &a, const Group &b) { return a.topY < b.topY; });

    QList<NodeList> result;
    result.reserve(qsizetype(groups.size()));
    for (const Group &group : groups)
        result.append(toNodes(graph, group.order));
    return result;
}

NodeList GraphUtil::connectedNodes(const std::shared_ptr<Node> &start, const LinkList &links,
                                   Direction direction)
{
    const Graph graph(links, {start});
    std::vector<char> found(graph.nodes.size(), false);
    return toNodes(graph, walk(graph, graph.find(*start), direction, found));
}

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

LinkList GraphUtil::groupLinks(const NodeList &group, const LinkList &links)
{
    const Graph graph(links, group);
    LinkList result;
    for (const auto &node : group) {
        const int position = graph.find(*node);
        for (int link : graph.outgoing(position))
            result.append(links[link]);
        for (int link : graph.incoming(position))
            result.append(links[link]);
    }
    return result;
}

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
    Scratch scratch(graph.nodes.size());
    return toNodes(graph, orderGroup(graph, positions, members, scratch));
}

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
