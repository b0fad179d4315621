#include "graph/GraphUtil.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace ulvo {

namespace {

// The links of each node in flat arrays (in list order), each beside the node at its other end,
// so that every walk below is a pass over adjacency lists instead of a search through all links,
// and building it costs a handful of allocations whatever the size.
struct Graph
{
    struct Edge
    {
        int link;
        int node; // the node at the other end
    };
    const std::vector<LinkEnds> &links;
    std::vector<int> outStart, inStart; // node n's edges: [start[n], start[n + 1])
    std::vector<Edge> outEdges, inEdges;

    struct Range
    {
        const Edge *first;
        const Edge *last;
        const Edge *begin() const { return first; }
        const Edge *end() const { return last; }
    };
    Range outgoing(int node) const
    {
        return {outEdges.data() + outStart[node], outEdges.data() + outStart[node + 1]};
    }
    Range incoming(int node) const
    {
        return {inEdges.data() + inStart[node], inEdges.data() + inStart[node + 1]};
    }
    int incomingCount(int node) const { return inStart[node + 1] - inStart[node]; }

    Graph(int nodeCount, const std::vector<LinkEnds> &list) : links(list)
    {
        // Each start first counts up to the end of its node's edges, then the edges are placed
        // from the last link back, which brings it down to the first.
        const size_t count = size_t(nodeCount);
        outStart.assign(count + 1, 0);
        inStart.assign(count + 1, 0);
        for (const LinkEnds &ends : links) {
            if (ends.from < 0)
                continue;
            ++outStart[ends.from];
            ++inStart[ends.to];
        }
        for (size_t n = 1; n <= count; ++n) {
            outStart[n] += outStart[n - 1];
            inStart[n] += inStart[n - 1];
        }
        outEdges.resize(outStart[count]);
        inEdges.resize(inStart[count]);
        for (int link = int(links.size()) - 1; link >= 0; --link) {
            const LinkEnds &ends = links[link];
            if (ends.from < 0)
                continue;
            outEdges[--outStart[ends.from]] = {link, ends.to};
            inEdges[--inStart[ends.to]] = {link, ends.from};
        }
    }
};

// Given nodes first, then link ends as they appear.
struct IndexedLinks
{
    NodeIndex index;
    std::vector<LinkEnds> ends;

    IndexedLinks(const LinkList &list, const NodeList &given) : index(list.size() + given.size())
    {
        for (const auto &node : given)
            index.add(node);
        ends.reserve(size_t(list.size()));
        for (const auto &link : list) {
            const std::shared_ptr<Node> from = link->from()->node();
            const std::shared_ptr<Node> to = link->to()->node();
            if (!from || !to)
                ends.push_back({-1, -1});
            else
                ends.push_back({index.add(from), index.add(to)});
        }
    }
};

std::vector<int> walk(const Graph &graph, int start, GraphUtil::Direction direction,
                      std::vector<char> &found)
{
    std::vector<int> result{start};
    found[start] = true;
    // A stack: the node found last is explored next.
    std::vector<int> work{start};
    const auto visit = [&](int neighbour) {
        if (!found[neighbour]) {
            found[neighbour] = true;
            result.push_back(neighbour);
            work.push_back(neighbour);
        }
    };
    while (!work.empty()) {
        const int current = work.back();
        work.pop_back();
        if (direction & GraphUtil::downstream) {
            for (const Graph::Edge &edge : graph.outgoing(current))
                visit(edge.node);
        }
        if (direction & GraphUtil::upstream) {
            for (const Graph::Edge &edge : graph.incoming(current))
                visit(edge.node);
        }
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
        const LinkEnds &ends = graph.links[link];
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
        const LinkEnds &ends = graph.links[link];
        if (ends.from >= 0) {
            scratch.entering[ends.to] = 0;
            scratch.leavingCount[ends.from] = 0;
        }
    }
    return result;
}

// What orderGroup() gives for a whole group that walk() found (in `members`, in walk order) and
// its groupLinks(), without listing them. In that list a link from n to m comes once among n's
// links and once among m's, so the copies n sends come in this order: one copy of each link to a
// node met before n in the walk, n's links in list order, then the other copy of each link to a
// node met after n, in walk order. A node is ready once the last copy of the last link into it
// is taken: for a link to an earlier node that is at its place in n's list, for a link to a later
// node at that node's place in the walk.
class WalkedGroupOrder
{
public:
    explicit WalkedGroupOrder(size_t nodes) : m_nodes(nodes) {}

    std::vector<int> order(const Graph &graph, const std::vector<int> &members)
    {
        for (size_t i = 0; i < members.size(); ++i)
            m_nodes[size_t(members[i])] = {graph.incomingCount(members[i]), int(i)};
        // Nodes that become ready go to the front of those waiting, before the ones that were
        // ready from the start (in walk order): a stack, then the members without a link into
        // them.
        std::vector<int> ready;
        size_t nextFree = 0;
        std::vector<int> result;
        result.reserve(members.size());
        for (;;) {
            int node;
            if (!ready.empty()) {
                node = ready.back();
                ready.pop_back();
            } else {
                while (nextFree < members.size() && graph.incomingCount(members[nextFree]) != 0)
                    ++nextFree;
                if (nextFree == members.size())
                    break;
                node = members[nextFree++];
            }
            result.push_back(node);
            const int rank = m_nodes[size_t(node)].rank;
            m_later.clear();
            for (const Graph::Edge &edge : graph.outgoing(node)) {
                State &target = m_nodes[size_t(edge.node)];
                if (--target.pending != 0)
                    continue;
                if (target.rank < rank)
                    ready.push_back(edge.node);
                else
                    m_later.push_back({target.rank, edge.node});
            }
            // Ranks are distinct, so any sort gives the one order.
            std::sort(m_later.begin(), m_later.end());
            for (const auto &[laterRank, later] : m_later)
                ready.push_back(later);
        }
        return result;
    }

private:
    // Side by side, as both are read for every link taken.
    struct State
    {
        int pending; // links into the node not yet taken
        int rank;    // place in the walk of the group being ordered
    };
    std::vector<State> m_nodes;
    std::vector<std::pair<int, int>> m_later;
};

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

bool aboveAndLeft(const QPointF &a, const QPointF &b)
{
    return a.x() < b.x() && a.y() < b.y();
}

// The smaller coordinate, where a NaN on either side wins: nothing is less than it.
double lower(double a, double b)
{
    return a <= b || std::isnan(a) ? a : b;
}

// The index sortStably() with aboveAndLeft() puts first, found in one pass without sorting. The
// insertion sort brings an element to the front exactly when it goes before every element ahead
// of it, that is when it lies strictly left of the leftmost and strictly above the topmost of
// them. Longer lists are sorted in runs whose fronts then meet pairwise as the merges take them.
template <typename Position> size_t topOf(size_t count, Position position)
{
    auto runFront = [&](size_t begin, size_t end) {
        size_t front = begin;
        const QPointF first = position(begin);
        double left = first.x(), top = first.y();
        for (size_t i = begin + 1; i < end; ++i) {
            const QPointF p = position(i);
            if (p.x() < left && p.y() < top)
                front = i;
            left = lower(left, p.x());
            top = lower(top, p.y());
        }
        return front;
    };
    if (count < 64)
        return runFront(0, count);
    constexpr size_t run = 32;
    std::vector<size_t> fronts;
    for (size_t begin = 0; begin < count; begin += run)
        fronts.push_back(runFront(begin, std::min(count, begin + run)));
    while (fronts.size() > 1) {
        size_t kept = 0;
        for (size_t i = 0; i < fronts.size(); i += 2) {
            const bool rightFirst =
                i + 1 < fronts.size() && aboveAndLeft(position(fronts[i + 1]), position(fronts[i]));
            fronts[kept++] = rightFirst ? fronts[i + 1] : fronts[i];
        }
        fronts.resize(kept);
    }
    return fronts.front();
}

} // namespace

NodeIndex::NodeIndex(qsizetype expected) : m_expected(expected)
{}

void NodeIndex::indexPending() const
{
    if (m_indexed == m_nodes.size())
        return;
    m_byAddress.reserve(std::max(m_nodes.size(), m_expected));
    m_byId.reserve(std::max(m_nodes.size(), m_expected));
    for (; m_indexed < m_nodes.size(); ++m_indexed) {
        const Node &node = *m_nodes[m_indexed];
        m_byAddress.insert(&node, int(m_indexed));
        m_byId.insert(node.id(), int(m_indexed));
    }
}

int NodeIndex::add(const std::shared_ptr<Node> &node)
{
    indexPending();
    if (const auto it = m_byAddress.constFind(node.get()); it != m_byAddress.constEnd())
        return *it;
    int position = int(m_nodes.size());
    if (const auto it = m_byId.constFind(node->id()); it != m_byId.constEnd()) {
        position = *it;
        m_aliases.push_back(node);
    } else {
        m_byId.insert(node->id(), position);
        if (m_nodes.capacity() < m_expected)
            m_nodes.reserve(m_expected);
        m_nodes.append(node);
        ++m_indexed;
    }
    m_byAddress.insert(node.get(), position);
    return position;
}

void NodeIndex::addDistinct(const NodeList &nodes)
{
    if (m_nodes.isEmpty())
        m_nodes = nodes;
    else
        m_nodes += nodes;
}

int NodeIndex::find(const Node &node) const
{
    indexPending();
    if (const auto it = m_byAddress.constFind(&node); it != m_byAddress.constEnd())
        return *it;
    return m_byId.value(node.id(), -1);
}

NodeList NodeIndex::nodes(const std::vector<int> &positions) const
{
    NodeList list;
    list.reserve(qsizetype(positions.size()));
    for (int position : positions)
        list.append(node(position));
    return list;
}

QList<NodeList> NodeIndex::groups(const QList<std::vector<int>> &groups) const
{
    // Taking a node touches its memory, and nodes sit in memory roughly in the order they were
    // made in, which is the index's: filling every group's places in that order reads memory
    // ahead instead of jumping about it as the groups' order would.
    std::vector<std::shared_ptr<Node> *> place(size_t(m_nodes.size()), nullptr);
    QList<NodeList> result;
    result.reserve(groups.size());
    for (const std::vector<int> &group : groups) {
        NodeList &list = result.emplace_back();
        list.resize(qsizetype(group.size()));
        std::shared_ptr<Node> *members = list.data();
        for (size_t i = 0; i < group.size(); ++i) {
            std::shared_ptr<Node> *&slot = place[size_t(group[i])];
            if (slot)
                members[i] = m_nodes[group[i]];
            else
                slot = members + i;
        }
    }
    for (size_t position = 0; position < place.size(); ++position) {
        if (place[position])
            *place[position] = m_nodes[qsizetype(position)];
    }
    return result;
}

QList<std::vector<int>> GraphUtil::executionSequence(const std::vector<QPointF> &origins,
                                                     const std::vector<int> &order,
                                                     const std::vector<LinkEnds> &links)
{
    const Graph graph(int(origins.size()), links);
    std::vector<char> grouped(origins.size(), false);
    WalkedGroupOrder groupOrder(origins.size());
    struct Group
    {
        std::vector<int> order;
        double topY;
    };
    std::vector<Group> groups;
    for (int start : order) {
        if (grouped[start])
            continue;
        const std::vector<int> members = walk(graph, start, both, grouped);
        std::vector<int> ordered = groupOrder.order(graph, members);
        // The top node is that of the ordered group: the position test is no ordering, so the
        // walk's order of the same members can give another node.
        const double topY =
            ordered.empty() ? 0.0
                            : origins[size_t(ordered[topOf(
                                          ordered.size(),
                                          [&](size_t i) { return origins[size_t(ordered[i])]; })])]
                                  .y();
        groups.push_back({std::move(ordered), topY});
    }

    sortStably(groups, [](const Group &a, const Group &b) { return a.topY < b.topY; });

    QList<std::vector<int>> result;
    result.reserve(qsizetype(groups.size()));
    for (Group &group : groups)
        result.append(std::move(group.order));
    return result;
}

QList<NodeList> GraphUtil::executionSequence(const NodeList &nodes, const LinkList &links)
{
    const IndexedLinks indexed(links, nodes);
    std::vector<int> order;
    order.reserve(size_t(nodes.size()));
    for (const auto &node : nodes)
        order.push_back(indexed.index.find(*node));
    std::vector<QPointF> origins(size_t(indexed.index.size()));
    for (size_t i = 0; i < origins.size(); ++i)
        origins[i] = position(*indexed.index.node(int(i)));
    return indexed.index.groups(executionSequence(origins, order, indexed.ends));
}

NodeList GraphUtil::connectedNodes(const std::shared_ptr<Node> &start, const LinkList &links,
                                   Direction direction)
{
    const IndexedLinks indexed(links, {start});
    const Graph graph(indexed.index.size(), indexed.ends);
    std::vector<char> found(size_t(indexed.index.size()), false);
    return indexed.index.nodes(walk(graph, indexed.index.find(*start), direction, found));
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
    const IndexedLinks indexed(links, group);
    const Graph graph(indexed.index.size(), indexed.ends);
    LinkList result;
    for (const auto &node : group) {
        const int position = indexed.index.find(*node);
        for (const Graph::Edge &edge : graph.outgoing(position))
            result.append(links[edge.link]);
        for (const Graph::Edge &edge : graph.incoming(position))
            result.append(links[edge.link]);
    }
    return result;
}

NodeList GraphUtil::orderedGroup(const LinkList &groupLinks, const NodeList &group)
{
    const IndexedLinks indexed(groupLinks, group);
    const Graph graph(indexed.index.size(), indexed.ends);
    std::vector<int> positions(groupLinks.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    std::vector<int> members;
    members.reserve(group.size());
    for (const auto &node : group)
        members.push_back(indexed.index.find(*node));
    Scratch scratch(size_t(indexed.index.size()));
    return indexed.index.nodes(orderGroup(graph, positions, members, scratch));
}

std::shared_ptr<Node> GraphUtil::topNode(const NodeList &group)
{
    if (group.empty())
        return nullptr;
    std::vector<QPointF> positions;
    positions.reserve(size_t(group.size()));
    for (const auto &node : group)
        positions.push_back(position(*node));
    return group[qsizetype(topOf(positions.size(), [&](size_t i) { return positions[i]; }))];
}

bool GraphUtil::isAboveAndLeft(const Node &a, const Node &b)
{
    return aboveAndLeft(position(a), position(b));
}

QPointF GraphUtil::position(const Node &node)
{
    return node.canvasOrigin();
}

bool GraphUtil::isGroupAbove(const NodeList &a, const NodeList &b)
{
    const std::shared_ptr<Node> topA = topNode(a);
    const std::shared_ptr<Node> topB = topNode(b);
    const double yA = topA ? position(*topA).y() : 0.0;
    const double yB = topB ? position(*topB).y() : 0.0;
    return yA < yB;
}

NodeList GraphUtil::flatten(const QList<NodeList> &groups)
{
    // One group is the whole sequence: share its list rather than take each node again.
    if (groups.size() == 1)
        return groups.first();
    qsizetype count = 0;
    for (const NodeList &group : groups)
        count += group.size();
    NodeList flat;
    flat.reserve(count);
    for (const NodeList &group : groups)
        flat += group;
    return flat;
}

} // namespace ulvo
