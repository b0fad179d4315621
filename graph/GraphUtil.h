#pragma once

#include "graph/Link.h"
#include "graph/Node.h"

#include <QHash>
#include <QList>
#include <QPointF>

#include <memory>
#include <vector>

namespace ulvo {

using NodeList = QList<std::shared_ptr<Node>>;
using LinkList = QList<std::shared_ptr<Link>>;

// Dense positions for the nodes of one computation over the graph, so that the work after it
// runs over flat arrays. Nodes are equal by id; a node object seen before is found by its
// address alone, so its id text is hashed only the first time.
class NodeIndex
{
public:
    explicit NodeIndex(qsizetype expected = 0);

    // The node's position, given to it now if no node of its id has one yet.
    int add(const std::shared_ptr<Node> &node);
    // Positions for nodes whose ids are distinct among them and new to the index (a project's
    // own nodes); their ids are only hashed once a node comes that may share one.
    void addDistinct(const NodeList &nodes);
    // The position of the node's id, or -1.
    int find(const Node &node) const;
    int size() const { return int(m_nodes.size()); }
    // The first node object added under the position's id.
    const std::shared_ptr<Node> &node(int position) const { return m_nodes[position]; }
    NodeList nodes(const std::vector<int> &positions) const;
    // nodes() of each group.
    QList<NodeList> groups(const QList<std::vector<int>> &groups) const;

private:
    void indexPending() const;

    // Filled up to m_nodes[m_indexed] on demand.
    mutable QHash<const Node *, int> m_byAddress;
    mutable QHash<QString, int> m_byId;
    mutable qsizetype m_indexed = 0;
    // A list, so that a project's own nodes are shared with the project's list, not taken again.
    NodeList m_nodes;
    qsizetype m_expected;
    // Further objects of an id already taken, kept alive so that their addresses stay theirs.
    std::vector<std::shared_ptr<Node>> m_aliases;
};

// A link as the positions of its nodes in a NodeIndex; -1 on both sides when a port has lost
// its node.
struct LinkEnds
{
    int from;
    int to;
};

// The order in which a run executes its nodes: groups of connected nodes, each in a depth-first
// topological order (one branch of a fork is followed to its end before the next starts), and
// the groups ordered by how high their top node sits on the canvas.
//
// Nodes are compared by id throughout. Everything here is linear in nodes and links except the
// two sorts by canvas position, which follow the rules below exactly (the position test is not
// a strict weak order, so no library sort may be used on it), and, in ordering a group, the sort
// of the nodes that one node's links make ready by their place in the walk.
class GraphUtil
{
public:
    enum Direction { downstream = 1, upstream = 2, both = 3 };

    // The ordered groups for the topologically ordered `nodes` and the runnable `links`.
    static QList<NodeList> executionSequence(const NodeList &nodes, const LinkList &links);
    // The same over positions in a NodeIndex: `origins` the canvas position of each indexed node
    // (position()), `links` the runnable links in list order, and `order` nodes in which the
    // first of each group is the group's first node in topological order (a whole topological
    // order will do; so will the sources alone). A group's nodes that are held in a cycle are
    // left out of its order.
    static QList<std::vector<int>> executionSequence(const std::vector<QPointF> &origins,
                                                     const std::vector<int> &order,
                                                     const std::vector<LinkEnds> &links);
    // The nodes reachable from `start` over `links` (start first, in discovery order); each new
    // node is explored next, so the walk goes deep first.
    static NodeList connectedNodes(const std::shared_ptr<Node> &start, const LinkList &links,
                                   Direction direction);
    // The links leaving `node` (in list order), then those entering it (in list order).
    static LinkList links(const Node &node, const LinkList &links);
    // links() of every node of the group, in group order: an inner link is listed twice.
    static LinkList groupLinks(const NodeList &group, const LinkList &links);
    // The group's nodes in execution order, given its groupLinks().
    static NodeList orderedGroup(const LinkList &groupLinks, const NodeList &group);
    // The node that comes first when the group is stably sorted by isAboveAndLeft().
    static std::shared_ptr<Node> topNode(const NodeList &group);
    // Where the node sits on the canvas; one without a position counts as the origin.
    static QPointF position(const Node &node);
    // Strictly left of and strictly above (a smaller y is higher: the canvas is flipped).
    static bool isAboveAndLeft(const Node &a, const Node &b);
    // The first group's top node is higher; a group without a top node counts with y 0.
    static bool isGroupAbove(const NodeList &a, const NodeList &b);
    static NodeList flatten(const QList<NodeList> &groups);
};

} // namespace ulvo
