#pragma once

#include "tests/panels/Clicks.h"
#include "tests/panels/ShowPanel.h"

#include "documents/UlvoDocumentFormat.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/ui/DataPanels.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/Keychain.h"

#include <QComboBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

namespace ulvo::test {

template <typename Kind> std::shared_ptr<Kind> addNode(Project &project)
{
    auto node = Node::make<Kind>();
    project.insert(node);
    return node;
}

// A node that posts `runPayloads` at every run, linked into the input the test feeds.
class FeedNode : public Node
{
public:
    explicit FeedNode(Token token) : Node(token)
    {
        addPort(PortType::Output, allPortMessageTypes(), PortDirection::output, 64);
    }
    NodeType nodeType() const override { return NodeType::Script; }
    NodeResult execute(Project &project, RunDelegate *) override
    {
        for (const auto &payload : runPayloads) {
            Message message;
            message.payload = payload;
            project.messageBus().post(std::move(message), ports().first());
        }
        return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
    }

    QList<std::shared_ptr<const PayloadType>> runPayloads;
};

inline std::shared_ptr<FeedNode> feedInto(Project &project, const std::shared_ptr<Port> &input)
{
    auto feed = addNode<FeedNode>(project);
    project.appendLink(Link::make(feed->ports().first(), input).value());
    return feed;
}

class QuietDelegate : public RunDelegate
{
};

// Runs the whole project, as Run does, on the calling thread.
inline void runProject(const std::shared_ptr<Project> &project)
{
    auto runner = std::make_shared<ProjectRunner>(project, std::make_shared<QuietDelegate>());
    EXPECT_TRUE(runner->run().ok());
}

// A project of data nodes and the panel shown for one of them, as the tab pane shows it.
class DataPanelFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerDataNodeKinds();
        registerDataPanels();
    }
    void SetUp() override { Keychain::install(std::make_shared<InMemoryKeychain>()); }

    template <typename Panel> Panel *show(const std::shared_ptr<Node> &node)
    {
        panel = showPanelFor(node, project, QSize(640, 620));
        return dynamic_cast<Panel *>(panel.get());
    }

    // The project file's bytes as a save writes them now.
    QByteArray savedFile()
    {
        auto container = UlvoDocumentFormat::makeContainer(*project, false);
        EXPECT_TRUE(container.ok());
        if (!container.ok())
            return {};
        auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
        EXPECT_TRUE(bytes.ok());
        return bytes.ok() ? bytes.value() : QByteArray();
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::unique_ptr<InspectableController> panel;
};

// Picks the popup's item titled `title` with the keyboard, as a user does.
inline void pick(QComboBox *popUp, const QString &title)
{
    popUp->setFocus();
    QTest::keyClick(popUp, Qt::Key_Home);
    for (int step = 0; step < popUp->count() && popUp->currentText() != title; ++step)
        QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(popUp->currentText(), title);
}

// Drags the splitter's first handle down by `dy` points with the mouse.
inline void dragDivider(QSplitter *split, int dy)
{
    QSplitterHandle *handle = split->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, dy));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
}

} // namespace ulvo::test
