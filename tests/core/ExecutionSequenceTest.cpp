#include "TestNodes.h"

#include "core/GraphUtil.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The whole sequence as a run computes it: runnable nodes, topological order, ordered groups.
QStringList sequence(const Project &project)
{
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
    EXPECT_EQ(ids(group), QStringList({"a", "b", "c", "e", "d"}));
    const auto groupLinks = GraphUtil::groupLinks(group, links);
    EXPECT_EQ(linkNames(groupLinks),
              QStringList({"a->b", "a->c", "b->d", "a->b", "c->e", "a->c", "c->e", "b->d"}));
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
    };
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
        for (const auto &[from, to] : c.links)
            project.appendLink(link(byId[from], byId[to]));
        EXPECT_EQ(sequence(project), c.expected);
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
    QList<std::shared_ptr<Link>> links{link(b, a)};
    EXPECT_EQ(ids(project.runnableNodes(links)), QStringList({"a", "b"}));
    EXPECT_EQ(linkNames(links), QStringList({"a->b"}));
}

TEST(ExecutionSequenceTest, TopNodeFollowsTheInsertionSortNotTheMostTopLeft)
{
    // c is above and left of a, but the sort stops at b (neither above-left of the other), so a
    // stays first. The top node depends on the group's order, as the canvas test is no ordering.
    auto a = makeStep("a", {10, 10}), b = makeStep("b", {0, 50}), c = makeStep("c", {5, 5});
    EXPECT_EQ(GraphUtil::topNode({a, b, c})->id(), "a");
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
        const double y = i % 2 ? 10 : 20;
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
