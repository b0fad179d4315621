/*
 * Table-driven checks of what checkLinkDrop answers for a pair of ports. Each row gets its own
 * small graph, optionally links some of its nodes, picks two ports in the order a drag would meet
 * them, and states the expected verdict, the number of links replaced and the start of any refusal
 * text. The check must leave the project's links as they were, so the rows compare them before and
 * after the call.
 */
#include "canvas/LinkDropCheck.h"
#include "tests/core/TestNodes.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Kind = LinkDropVerdict::Kind;
using PM = PortMessageType;
using PD = PortDirection;

// A node with one input taking `inputLimit` links and one output, both carrying documents.
std::shared_ptr<TestNode> step(const QString &id, int inputLimit = 1)
{
    auto node = Node::make<TestNode>(
        NodeType::Hash,
        std::vector<PortSpec>{{PortType::Input, {PM::Document}, PD::input, inputLimit},
                              {PortType::Output, {PM::Document}, PD::output, 64}});
    node->setId(id);
    return node;
}

// The constructor body runs after the member initialisers, so the nodes exist when they are handed
// to the project. With the default limit, one link fills the input of a, b or c, while many still
// has room after 63.
struct Graph
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<TestNode> a = step(QStringLiteral("aaaaaa"));
    std::shared_ptr<TestNode> b = step(QStringLiteral("bbbbbb"));
    std::shared_ptr<TestNode> c = step(QStringLiteral("cccccc"));
    std::shared_ptr<TestNode> many = step(QStringLiteral("manyyy"), 64);
    std::shared_ptr<TestNode> collection = Node::make<TestNode>(
        NodeType::Collection,
        std::vector<PortSpec>{{PortType::Collection, {PM::Collection}, PD::output, 64}});

    Graph() { project->setNodes({a, b, c, many, collection}); }
    void connect(const std::shared_ptr<TestNode> &from, const std::shared_ptr<TestNode> &to)
    {
        project->appendLink(link(from, to));
    }
};

} // namespace

TEST(LinkDropCheckTest, VerdictsMatchWhatTheReleaseDoes)
{
    struct Case
    {
        const char *name;
        std::function<void(Graph &)> prepare;
        // Run after prepare, on the same graph. The first port is where the drag starts, which may
        // be an input.
        std::function<std::pair<std::shared_ptr<Port>, std::shared_ptr<Port>>(Graph &)> ends;
        Kind kind;
        // Links the drop would displace; a refused drop expects 0 even when the input is full.
        int replaced;
        // How the refusal is explained (its start; advice on what to put between may follow).
        const char *reason = "";
    };
    const Case cases[] = {
        {"free input", [](Graph &) {},
         [](Graph &g) {
             return std::pair{g.a->output(), g.b->input()};
         },
         Kind::Valid, 0},
        {"dragged from the input", [](Graph &) {},
         [](Graph &g) {
             return std::pair{g.b->input(), g.a->output()};
         },
         Kind::Valid, 0},
        {"same node", [](Graph &) {},
         [](Graph &g) {
             return std::pair{g.a->output(), g.a->input()};
         },
         Kind::Invalid, 0, "Both ports belong to the same node."},
        {"two outputs", [](Graph &) {},
         [](Graph &g) {
             return std::pair{g.a->output(), g.b->output()};
         },
         Kind::Invalid, 0, "Both ports are outputs: a link runs from an output to an input."},
        {"full single input is replaced", [](Graph &g) { g.connect(g.c, g.b); },
         [](Graph &g) {
             return std::pair{g.a->output(), g.b->input()};
         },
         Kind::ReplacesCurrent, 1},
        {"equal link on a single input: fullness comes first",
         [](Graph &g) { g.connect(g.a, g.b); },
         [](Graph &g) {
             // The one link on b's input is the equal link itself, so it counts as the link
             // replaced and the duplicate refusal is not reached.
             return std::pair{g.a->output(), g.b->input()};
         },
         Kind::ReplacesCurrent, 1},
        {"equal link on a many input", [](Graph &g) { g.connect(g.a, g.many); },
         [](Graph &g) {
             // One link of 64 leaves room, so nothing needs replacing and the duplicate is
             // refused.
             return std::pair{g.a->output(), g.many->input()};
         },
         Kind::Invalid, 0, "These ports are linked already."},
        {"cycle", [](Graph &g) { g.connect(g.a, g.b); },
         [](Graph &g) {
             return std::pair{g.b->output(), g.a->input()};
         },
         Kind::Invalid, 0, "The link would close a loop: what it feeds already feeds it."},
        // b -> c and c's input is full with a -> c: replacing it by b -> c is fine, but
        // c -> a would close a cycle even once a's own input is freed of b -> a.
        {"full port that would close a cycle",
         [](Graph &g) {
             // These links make many -> a -> b -> c. Dropping c -> a would displace many -> a from
             // a's single slot, yet a -> b -> c remains and would close the loop, so the verdict
             // is Invalid rather than ReplacesCurrent.
             g.connect(g.a, g.b);
             g.connect(g.b, g.c);
             g.connect(g.many, g.a);
         },
         [](Graph &g) {
             return std::pair{g.c->output(), g.a->input()};
         },
         Kind::Invalid, 0, "The link would close a loop: what it feeds already feeds it."},
        {"a collection into a document input", [](Graph &) {},
         [](Graph &g) {
             // The drag starts at the input, but the expected reason still names the output's side
             // first.
             return std::pair{g.a->input(), g.collection->port(PortType::Collection, PD::output)};
         },
         Kind::Invalid, 0, "Collection carries a collection, but Input takes a document."},
    };
    for (const Case &c : cases) {
        Graph graph;
        c.prepare(graph);
        const auto [from, to] = c.ends(graph);
        // The list holds shared pointers, so the later comparison also notices a link swapped for
        // an equal new one, or a changed order.
        const QList<std::shared_ptr<Link>> before = graph.project->links();
        const LinkDropVerdict verdict = checkLinkDrop(*graph.project, from, to);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.replaced.size(), c.replaced) << c.name;
        EXPECT_EQ(graph.project->links(), before) << c.name << ": the check changes nothing";
        if (*c.reason) {
            EXPECT_TRUE(verdict.reason.startsWith(QString::fromUtf8(c.reason)))
                << c.name << ": " << verdict.reason.toStdString();
        }
        // Holds for rows without an expected text too: a refusal must explain itself, and an
        // accepted drop must carry no reason.
        EXPECT_EQ(verdict.reason.isEmpty(), verdict.kind != Kind::Invalid) << c.name;
        if (verdict.kind != Kind::Invalid) {
            // The proposed link runs from output to input whichever end the drag began at; the
            // "dragged from the input" row passes them reversed.
            EXPECT_EQ(verdict.link->from()->direction(), PD::output) << c.name;
            EXPECT_EQ(verdict.link->to()->direction(), PD::input) << c.name;
        }
    }
}
