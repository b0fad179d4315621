#pragma once

#include "graph/Link.h"
#include "graph/Node.h"

#include <QList>

#include <memory>

namespace ulvo {

using NodeList = QList<std::shared_ptr<Node>>;
using LinkList = QList<std::shared_ptr<Link>>;

// The order in which a run executes its nodes: groups of connected nodes, each in a depth-first
// topological order (one branch of a fork is followed to its end before the next starts), and
// the groups ordered by how high their top node sits on the canvas.
//
// Nodes are compared by id throughout. Everything here is linear in nodes and links except the
// two sorts by canvas position, which follow the rules below exactly: the position test is not
// a strict weak order, so no library sort may be used on it.
class GraphUtil
{
public:
    enum Direction { downstream = 1, upstream = 2, both = 3 };

    // The ordered groups for the topologically ordered `nodes` and the runnable `links`.
    static QList<NodeList> executionSequence(const NodeList &nodes, const LinkList &links);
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
    // Strictly left of and strictly above (a smaller y is higher: the canvas is flipped).
    static bool isAboveAndLeft(const Node &a, const Node &b);
    // The first group's top node is higher; a group without a top node counts with y 0.
    static bool isGroupAbove(const NodeList &a, const NodeList &b);
    static NodeList flatten(const QList<NodeList> &groups);
};

} // namespace ulvo
