/*
 * Checks the order in which a project's nodes run. Enabled nodes with links among them are sorted
 * topologically, split into connected groups, ordered within each group and the groups then
 * arranged by the height of their top node. The first tests compare single steps and whole
 * sequences with lists written by hand; the later ones compare random graphs with the plain
 * algorithms in namespace literal. runnableNodes() has to come before the other steps, since it
 * fills the link list that they use.
 */
#include "TestNodes.h"

#include "graph/GraphUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The same in one call, as a run computes it.
QStringList oneCallSequence(const Project &project)
{
    const auto groups = project.executionSequence();
    // A cycle is shown as a list with the one name "cycle", so the tables can hold failures and
    // sequences alike. No node in them may have that id.
    return groups ? ids(GraphUtil::flatten(groups.value())) : QStringList{"cycle"};
}

// The whole sequence step by step: runnable nodes, topological order, ordered groups.
QStringList sequence(const Project &project)
{
    // runnableNodes() fills this list, and both the sort and the grouping must use it: the
    // project's own list can still hold duplicates and links to disabled nodes.
    QList<std::shared_ptr<Link>> links;
    const auto nodes = project.runnableNodes(links);
    const auto order = Project::topologicalOrder(links, nodes);
    if (!order)
        return {"cycle"};
    return ids(GraphUtil::flatten(GraphUtil::executionSequence(order.value(), links)));
}

QStringList linkNames(const QList<std::shared_ptr<Link>> &links)
{
    QStringList names;
    for (const auto &l : links)
        names.append(l->from()->node()->id() + "->" + l->to()->node()->id());
    return names;
}

} // namespace

TEST(ExecutionSequenceTest, ForkIsFollowedBranchByBranch)
{
    auto a = makeStep("a"), b = makeStep("b"), c = makeStep("c"), d = makeStep("d"),
         e = makeStep("e");
    const QList<std::shared_ptr<Link>> links{link(a, b), link(a, c), link(b, d), link(c, e)};

    const auto group = GraphUtil::connectedNodes(a, links, GraphUtil::both);
    // Neighbours are listed when found but followed last first: a adds b and c, then c leads to e
    // before b leads to d.
    EXPECT_EQ(ids(group), QStringList({"a", "b", "c", "e", "d"}));
    const auto groupLinks = GraphUtil::groupLinks(group, links);
    // Each link is listed once under each of its ends, with a node's outgoing links before its
    // incoming ones, so four links give eight entries.
    EXPECT_EQ(linkNames(groupLinks),
              QStringList({"a->b", "a->c", "b->d", "a->b", "c->e", "a->c", "c->e", "b->d"}));
    // Finishing a frees b and then c, and the node freed last goes first, so c and e run before b
    // and d.
    EXPECT_EQ(ids(GraphUtil::orderedGroup(groupLinks, group)),
              QStringList({"a", "c", "e", "b", "d"}));
    EXPECT_EQ(ids(GraphUtil::flatten(GraphUtil::executionSequence({a, b, c, d, e}, links))),
              QStringList({"a", "c", "e", "b", "d"}));

    EXPECT_EQ(ids(GraphUtil::connectedNodes(c, links, GraphUtil::downstream)),
              QStringList({"c", "e"}));
    EXPECT_EQ(ids(GraphUtil::connectedNodes(d, links, GraphUtil::upstream)),
              QStringList({"d", "b", "a"}));
    EXPECT_EQ(linkNames(GraphUtil::links(*b, links)), QStringList({"b->d", "a->b"}));
}

TEST(ExecutionSequenceTest, ProjectSequences)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QPointF>> nodes;
        QStringList disabled;
        QList<std::pair<QString, QString>> links;
        QStringList expected;
        QStringList outside = {}; // nodes that links reach but the project does not hold
    };
    // In the join, c runs before b because it is freed last, and d waits for both. Disabling the
    // middle of a chain leaves a and c without links, which gives an empty sequence and no cycle.
    // A cycle in one group spoils the whole result, even beside a sound group, and a chain that
    // starts outside the project is reported as a cycle too.
    const Case cases[] = {
        {"chain", {{"a", {}}, {"b", {}}, {"c", {}}}, {}, {{"b", "c"}, {"a", "b"}}, {"a", "b", "c"}},
        {"join waits for both branches",
         {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}},
         {},
         {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}},
         {"a", "c", "b", "d"}},
        {"unlinked and disabled-only neighbours never run",
         {{"a", {}}, {"b", {}}, {"x", {}}, {"y", {}}, {"off", {}}},
         {"off"},
         {{"a", "b"}, {"y", "off"}},
         {"a", "b"}},
        {"disabled node splits a chain",
         {{"a", {}}, {"b", {}}, {"c", {}}},
         {"b"},
         {{"a", "b"}, {"b", "c"}},
         {}},
        {"higher group first",
         {{"a", {0, 300}}, {"b", {0, 400}}, {"c", {500, 10}}, {"d", {500, 20}}},
         {},
         {{"a", "b"}, {"c", "d"}},
         {"c", "d", "a", "b"}},
        {"equally high groups keep their order",
         {{"a", {0, 50}}, {"b", {0, 60}}, {"c", {500, 50}}, {"d", {500, 60}}},
         {},
         {{"a", "b"}, {"c", "d"}},
         {"a", "b", "c", "d"}},
        {"cycle",
         {{"a", {}}, {"b", {}}, {"c", {}}},
         {},
         {{"a", "b"}, {"b", "c"}, {"c", "a"}},
         {"cycle"}},
        {"cycle beside a sound group",
         {{"a", {}}, {"b", {}}, {"x", {}}, {"y", {}}},
         {},
         {{"a", "b"}, {"x", "y"}, {"y", "x"}},
         {"cycle"}},
        {"cycle below a start",
         {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}},
         {},
         {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "b"}},
         {"cycle"}},
        {"node outside the project inside a chain runs",
         {{"a", {}}, {"b", {}}},
         {},
         {{"a", "o"}, {"o", "b"}},
         {"a", "o", "b"},
         {"o"}},
        {"node outside the project cannot start a chain",
         {{"a", {}}, {"b", {}}},
         {},
         {{"o", "a"}, {"a", "b"}},
         {"cycle"},
         {"o"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        QHash<QString, std::shared_ptr<TestNode>> byId;
        for (const auto &[id, origin] : c.nodes) {
            auto node = makeStep(id, origin);
            node->property<BooleanProperty>("node.enabled")->setValue(!c.disabled.contains(id));
            byId.insert(id, node);
            project.insert(node);
        }
        for (const QString &id : c.outside)
            byId.insert(id, makeStep(id));
        // The links are appended in table order, which matters because it decides which branch of
        // a fork is freed last.
        for (const auto &[from, to] : c.links)
            project.appendLink(link(byId[from], byId[to]));
        EXPECT_EQ(sequence(project), c.expected);
        EXPECT_EQ(oneCallSequence(project), c.expected);
    }
}

TEST(ExecutionSequenceTest, RunnableLinksAreDistinctAndAmongEnabledNodes)
{
    auto a = makeStep("a"), b = makeStep("b"), off = makeStep("off");
    off->property<BooleanProperty>("node.enabled")->setValue(false);
    Project project;
    for (const auto &node : {a, b, off})
        project.insert(node);
    project.setLinks({link(a, b), link(a, b), link(b, off)});
    // The list starts with a link the project does not have. It must be gone afterwards, so
    // runnableNodes() replaces the contents and does not add to them.
    QList<std::shared_ptr<Link>> links{link(b, a)};
    EXPECT_EQ(ids(project.runnableNodes(links)), QStringList({"a", "b"}));
    // The second a->b is dropped as a duplicate, and b->off because one of its ends is disabled.
    EXPECT_EQ(linkNames(links), QStringList({"a->b"}));
}

TEST(ExecutionSequenceTest, TopNodeFollowsTheInsertionSortNotTheMostTopLeft)
{
    // c is above and left of a, but the sort stops at b (neither above-left of the other), so a
    // stays first. The top node depends on the group's order, as the canvas test is no ordering.
    auto a = makeStep("a", {10, 10}), b = makeStep("b", {0, 50}), c = makeStep("c", {5, 5});
    EXPECT_EQ(GraphUtil::topNode({a, b, c})->id(), "a");
    // With b at (0, 50) in front, a cannot pass it, and c at (5, 5) passes a but not b, as 5 is
    // not left of 0.
    EXPECT_EQ(GraphUtil::topNode({b, a, c})->id(), "b");
    EXPECT_EQ(GraphUtil::topNode({a, c})->id(), "c");
    EXPECT_EQ(GraphUtil::topNode({}), nullptr);

    EXPECT_TRUE(GraphUtil::isAboveAndLeft(*c, *a));
    EXPECT_FALSE(GraphUtil::isAboveAndLeft(*a, *b));
    EXPECT_FALSE(GraphUtil::isAboveAndLeft(*b, *a));
    // An empty group counts as height 0.
    EXPECT_TRUE(GraphUtil::isGroupAbove({}, {a}));
    EXPECT_FALSE(GraphUtil::isGroupAbove({a}, {}));
}

TEST(ExecutionSequenceTest, LongGroupListsSortStably)
{
    // 70 one-link groups (past the insertion-sort length) at alternating heights: the higher
    // ones come first and each height keeps its topological order.
    Project project;
    QStringList high, low;
    for (int i = 0; i < 70; ++i) {
        const QString id = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        // A smaller y is higher on the canvas, so the odd groups at 10 come before the even ones
        // at 20.
        const double y = i % 2 ? 10 : 20;
        // Both nodes have the same x, so neither is above and left of the other, and the first in
        // the group's order gives its height.
        auto from = makeStep(id + "a", {double(i), y});
        auto to = makeStep(id + "b", {double(i), y + 1});
        project.insert(from);
        project.insert(to);
        project.appendLink(link(from, to));
        (i % 2 ? high : low) << id + "a" << id + "b";
    }
    QList<std::shared_ptr<Link>> links;
    const auto nodes = project.runnableNodes(links);
    // A fixed topological order: the nodes as inserted.
    EXPECT_EQ(ids(GraphUtil::flatten(GraphUtil::executionSequence(nodes, links))), high + low);
}

namespace {

// The ordering rules transcribed step by step over plain lists, with no concern for speed, to
// hold the real implementation against. Lists here stay below 64 elements, where both sorts are
// insertion sorts.
namespace literal {

using NodePtr = std::shared_ptr<Node>;
using LinkPtr = std::shared_ptr<Link>;

NodePtr fromNode(const LinkPtr &link)
{
    return link->from()->node();
}
NodePtr toNode(const LinkPtr &link)
{
    return link->to()->node();
}
// Nodes are told apart by id, not by pointer, so ids must be unique within a project.
bool same(const NodePtr &a, const NodePtr &b)
{
    return a->id() == b->id();
}
bool holds(const NodeList &list, const NodePtr &node)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const NodePtr &n) { return same(n, node); });
}

// Follows links both ways from the start and returns the members in the order found. Work is taken
// from the front and new neighbours are put there, so the one found last is followed first.
NodeList connectedNodes(const NodePtr &start, const LinkList &links)
{
    NodeList result{start};
    NodeList work{start};
    while (!work.isEmpty()) {
        const NodePtr current = work.takeFirst();
        NodeList neighbours;
        for (const LinkPtr &link : links) {
            if (same(fromNode(link), current))
                neighbours.append(toNode(link));
        }
        for (const LinkPtr &link : links) {
            if (same(toNode(link), current))
                neighbours.append(fromNode(link));
        }
        for (const NodePtr &neighbour : neighbours) {
            // Without this check the walk would go back and forth along a link for ever.
            if (!holds(result, neighbour)) {
                result.append(neighbour);
                work.prepend(neighbour);
            }
        }
    }
    return result;
}

// A link with both ends in the group is listed twice, and orderedGroup() counts on both copies
// when it uses the links up.
LinkList groupLinks(const NodeList &group, const LinkList &links)
{
    LinkList result;
    for (const NodePtr &node : group) {
        for (const LinkPtr &link : links) {
            if (same(fromNode(link), node))
                result.append(link);
        }
        for (const LinkPtr &link : links) {
            if (same(toNode(link), node))
                result.append(link);
        }
    }
    return result;
}

bool entered(const NodePtr &node, const LinkList &links)
{
    return std::any_of(links.cbegin(), links.cend(),
                       [&](const LinkPtr &link) { return same(toNode(link), node); });
}

// Orders a group by using up its links: a node is ready once no link leads into it. The links are
// taken by value because they are consumed here. Nodes on a cycle would never become ready and
// would be missing from the result, so the input must have no cycle.
NodeList orderedGroup(LinkList gl, const NodeList &nodes)
{
    NodeList ready;
    for (const NodePtr &node : nodes) {
        if (!entered(node, gl))
            ready.append(node);
    }
    NodeList result;
    while (!ready.isEmpty()) {
        const NodePtr n = ready.takeFirst();
        result.append(n);
        // Collected first, because gl shrinks while these links are gone through.
        LinkList out;
        for (const LinkPtr &link : gl) {
            if (same(fromNode(link), n))
                out.append(link);
        }
        for (const LinkPtr &e : out) {
            for (qsizetype i = 0; i < gl.size(); ++i) {
                // Just one copy is removed per pass. With a->b listed twice, the first pass leaves
                // b blocked by the other copy and the second frees it, so b becomes ready once.
                if (*gl[i] == *e) {
                    gl.removeAt(i);
                    break;
                }
            }
            const NodePtr m = toNode(e);
            // Tested after the removal, and put at the front so that the node freed last runs next
            // and its branch is followed before the others.
            if (!entered(m, gl))
                ready.prepend(m);
        }
    }
    return result;
}

// An item stops at the first one it does not go before, even if it would go before one further on.
// For an order such as "above and left", where some pairs cannot be compared, the result therefore
// depends on the order given.
template <typename T, typename Before> void insertionSort(QList<T> &items, Before before)
{
    for (qsizetype i = 1; i < items.size(); ++i) {
        // The copy is needed because the shifting below overwrites this place.
        T item = items[i];
        qsizetype j = i;
        while (j > 0 && before(item, items[j - 1])) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

// From 64 elements on: runs of 32 sorted by insertion, then merged pairwise, a merge taking from
// the right run only when its element goes before the left one.
template <typename T, typename Before> void runMergeSort(QList<T> &items, Before before)
{
    if (items.size() < 64) {
        insertionSort(items, before);
        return;
    }
    QList<QList<T>> runs;
    for (qsizetype begin = 0; begin < items.size(); begin += 32) {
        // The last run takes what is left, so 70 items give runs of 32, 32 and 6.
        runs.append(items.mid(begin, 32));
        insertionSort(runs.last(), before);
    }
    while (runs.size() > 1) {
        QList<QList<T>> merged;
        for (qsizetype i = 0; i < runs.size(); i += 2) {
            // A run without a partner is carried over as it is: 32, 32 and 6 become 64 and 6, then
            // 70.
            if (i + 1 == runs.size()) {
                merged.append(runs[i]);
                break;
            }
            QList<T> left = runs[i], right = runs[i + 1], out;
            while (!left.isEmpty() && !right.isEmpty())
                out.append(before(right.first(), left.first()) ? right.takeFirst()
                                                               : left.takeFirst());
            // One of the two is empty by now and the other is already in order, so both can simply
            // be added at the end.
            merged.append(out + left + right);
        }
        runs = merged;
    }
    items = runs.first();
}

QPointF origin(const NodePtr &node)
{
    return node->canvasOrigin();
}

// The group is passed by value, so the sort leaves the caller's order alone. A node moves ahead
// only if both its coordinates are strictly smaller.
NodePtr topNode(NodeList group)
{
    insertionSort(group, [](const NodePtr &a, const NodePtr &b) {
        return origin(a).x() < origin(b).x() && origin(a).y() < origin(b).y();
    });
    return group.isEmpty() ? nullptr : group.first();
}

NodePtr topNodeOfAnyLength(NodeList group)
{
    runMergeSort(group, [](const NodePtr &a, const NodePtr &b) {
        return origin(a).x() < origin(b).x() && origin(a).y() < origin(b).y();
    });
    // There is no check for an empty group, so the caller has to pass at least one node.
    return group.first();
}

double topY(const NodeList &group)
{
    const NodePtr top = topNode(group);
    return top ? origin(top).y() : 0.0;
}

// `byWalk` sorts the groups by the top node of their members in walk order instead, which is
// not what the rules say; it only shows that the random projects reach the difference.
QList<NodeList> executionSequence(const NodeList &nodes, const LinkList &links, bool byWalk = false)
{
    // Holds the nodes not yet in a group. It is a separate copy, so members can be removed while
    // the loop runs over the given nodes.
    NodeList remaining = nodes;
    QList<std::pair<NodeList, double>> groups;
    for (const NodePtr &n : nodes) {
        if (!holds(remaining, n))
            continue;
        const NodeList group = connectedNodes(n, links);
        const NodeList ordered = orderedGroup(groupLinks(group, links), group);
        // The height comes from the ordered members, because topNode() can give another node for
        // the same members in another order.
        groups.append({ordered, topY(byWalk ? group : ordered)});
        for (const NodePtr &member : group) {
            for (qsizetype i = 0; i < remaining.size(); ++i) {
                if (same(remaining[i], member)) {
                    remaining.removeAt(i);
                    break;
                }
            }
        }
    }
    // Groups of equal height keep the order in which their first nodes appear in the topological
    // order.
    insertionSort(groups, [](const auto &a, const auto &b) { return a.second < b.second; });
    QList<NodeList> result;
    for (const auto &group : groups)
        result.append(group.first);
    return result;
}

} // namespace literal

QList<QStringList> groupIds(const QList<NodeList> &groups)
{
    QList<QStringList> result;
    for (const NodeList &group : groups)
        result.append(ids(group));
    return result;
}

} // namespace

TEST(ExecutionSequenceTest, RandomProjectsFollowTheOrderingRulesLiterally)
{
    // The fixed seed draws the same projects on each run of a build, so a failing round can be
    // found again by its number.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1. As n is the divisor it must not be 0.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int walkOrderDiffers = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // A few groups of connected nodes, each a random tree of forward links plus some more,
        // so that forks, joins and several groups to order are common; and a lonely node.
        Project project;
        int count = 0;
        const auto add = [&] {
            auto node =
                makeStep(QStringLiteral("n%1").arg(count++), QPointF(pick(1000), pick(1000)));
            project.insert(node);
            return node;
        };
        // This node gets no links, so it must not turn up in the sequence.
        add();
        // Two to five groups of two to eight nodes make at most 41 nodes with the lonely one,
        // which keeps the sorted lists below the 64 up to which the insertion sort applies.
        for (int group = 2 + pick(4); group > 0; --group) {
            std::vector<std::shared_ptr<TestNode>> members;
            for (int size = 2 + pick(7); size > 0; --size)
                members.push_back(add());
            std::shuffle(members.begin(), members.end(), random);
            // Links only run forwards in this order, so there is no cycle; a link drawn twice
            // counts once.
            for (size_t b = 1; b < members.size(); ++b) {
                // One link from a random earlier member ties each node to its group, so the group
                // is connected whatever else is drawn. Starting b at 1 keeps pick() from getting
                // 0.
                project.appendLink(link(members[size_t(pick(int(b)))], members[b]));
                // Each earlier member gets a further link to this one with a chance of one in
                // five, which may repeat the link just made.
                for (size_t a = 0; a < b; ++a) {
                    if (pick(5) == 0)
                        project.appendLink(link(members[a], members[b]));
                }
            }
        }

        LinkList links;
        const NodeList runnable = project.runnableNodes(links);
        const auto order = Project::topologicalOrder(links, runnable);
        ASSERT_TRUE(order);
        const QList<NodeList> expected = literal::executionSequence(order.value(), links);
        // Both sides get the same topological order and links, so a difference must lie in the
        // grouping or the sorting.
        EXPECT_EQ(groupIds(GraphUtil::executionSequence(order.value(), links)), groupIds(expected));
        EXPECT_EQ(groupIds(project.executionSequence().value()), groupIds(expected));

        if (groupIds(literal::executionSequence(order.value(), links, true)) != groupIds(expected))
            ++walkOrderDiffers;
    }
    // The table reaches the case the rules single out often enough to matter.
    EXPECT_GT(walkOrderDiffers, 40);
}

TEST(ExecutionSequenceTest, TopNodeOfLongGroupsIsTheFrontOfTheStableSort)
{
    // Positions on a coarse grid make equal and incomparable pairs common; now and then a NaN
    // coordinate, which goes before nothing and after nothing.
    std::mt19937 random(20261215);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        NodeList group;
        // Sizes from 1 to 300 cover both the plain insertion sort and the merging of runs from 64
        // nodes on.
        for (int size = 1 + pick(300); size > 0; --size) {
            QPointF origin(pick(40), pick(40));
            if (pick(200) == 0)
                origin.setX(std::numeric_limits<double>::quiet_NaN());
            // The number is the size before the append, so ids are unique within the group and
            // comparing them below identifies one node.
            group.append(makeStep(QStringLiteral("n%1").arg(group.size()), origin));
        }
        EXPECT_EQ(GraphUtil::topNode(group)->id(), literal::topNodeOfAnyLength(group)->id());
    }
}
