/*
 * Checks the graph state that the runner's thread and the main thread use together: the message
 * bus, a node's properties and the project's links. The first test writes and reads them at once
 * and looks for torn or lost values; the second follows a link whose target node is gone.
 */
#include "TestNodes.h"

#include "graph/GraphUtil.h"
#include "records/Payload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;

// The runner's thread posts and reads while the main thread edits and the output viewer reads:
// every reader must see a whole list or value, never one being rebuilt.
TEST(SharedStateTest, BusPropertiesAndListsTakeConcurrentWritersAndReaders)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    Project project;
    project.insert(a);
    project.insert(b);
    project.appendLink(link(a, b));
    auto label = a->property<StringProperty>("node.label");
    const auto payload = std::make_shared<Payload<QString>>(QStringLiteral("m"));

    std::atomic<bool> done = false;
    std::thread runner([&] {
        for (int i = 0; i < 5000; ++i) {
            project.messageBus().post(Message{nullptr, nullptr, payload, 0}, a->output());
            // The text is a run of 1 to 50 equal letters, so a half-written value would show as a
            // foreign character.
            label->setValue(QString(i % 50 + 1, QLatin1Char('x')));
        }
        done = true;
    });
    // Messages are added and not removed during the loop, so the count may grow or stay but never
    // fall.
    qsizetype seen = 0;
    int extra = 0;
    while (!done) {
        const QList<Message> received = project.messageBus().messages(*b->input(), project);
        EXPECT_GE(received.size(), seen);
        seen = received.size();
        const QString text = label->value();
        EXPECT_TRUE(text.isEmpty() || text == QString(text.size(), QLatin1Char('x')));
        // The new step is not inserted and dies with this statement, so the list also fills with
        // links to destroyed nodes while it is being read.
        project.appendLink(link(b, makeStep(QStringLiteral("x%1").arg(extra++))));
        EXPECT_FALSE(project.links().isEmpty());
    }
    runner.join();
    EXPECT_EQ(project.messageBus().messages(*b->input(), project).size(), 5000);
}

TEST(SharedStateTest, LinksToADestroyedNodeAreSkipped)
{
    auto a = makeStep("aaaaaa");
    auto b = makeStep("bbbbbb");
    std::shared_ptr<Link> dangling;
    {
        auto gone = makeStep("gggggg");
        dangling = link(b, gone);
    }
    // The link keeps its ports alive, but not the node they belonged to.
    EXPECT_EQ(dangling->to()->node(), nullptr);
    EXPECT_EQ(dangling->to()->id(), "_28_0");

    Project project;
    project.insert(a);
    project.insert(b);
    project.setLinks({link(a, b), dangling});
    QList<std::shared_ptr<Link>> links;
    const auto nodes = project.runnableNodes(links);
    EXPECT_EQ(ids(nodes), QStringList({"aaaaaa", "bbbbbb"}));
    const auto order = Project::topologicalOrder(project.links(), nodes);
    ASSERT_TRUE(order.ok());
    EXPECT_EQ(ids(GraphUtil::flatten(GraphUtil::executionSequence(order.value(), project.links()))),
              QStringList({"aaaaaa", "bbbbbb"}));
    // Removing a takes its link to b along. The dangling link starts at b, which is still there,
    // so it stays.
    project.remove(*a);
    EXPECT_EQ(project.links(), QList<std::shared_ptr<Link>>({dangling}));
}
