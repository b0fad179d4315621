#pragma once

#include "tests/panels/ShowPanel.h"

#include "base/JsonText.h"
#include "documents/ProjectFileEntry.h"
#include "graph/NodeFactory.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "nodes/transform/ui/TransformPanels.h"

#include <QComboBox>
#include <QTest>

namespace ulvo::test {

// The transform panels on nodes of a real project, shown as the tab pane shows them.
class TransformPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerTransformNodeKinds();
        registerTransformPanels();
    }

    template <typename Kind> std::shared_ptr<Kind> add(NodeType type)
    {
        auto node = std::dynamic_pointer_cast<Kind>(NodeFactory::makeNode(type));
        EXPECT_TRUE(node);
        project->insert(node);
        return node;
    }
    void show(const std::shared_ptr<Node> &node, QSize size = QSize(520, 640))
    {
        panel = showPanelFor(node, project, size);
    }
    template <typename W> W *find(const QString &name) const { return panel->findChild<W *>(name); }

    // Picks an item of a popup with the keyboard, as a user does.
    static void pick(QComboBox *popUp, int index)
    {
        popUp->setFocus();
        QTest::keyClick(popUp, Qt::Key_Home);
        for (int step = 0; step < index; ++step)
            QTest::keyClick(popUp, Qt::Key_Down);
    }

    // What a save would write for the project.
    QByteArray savedFile() const
    {
        auto entry = makeFileEntry(*project);
        if (!entry) {
            ADD_FAILURE() << entry.error().message().toStdString();
            return {};
        }
        auto json = entry->toJson();
        EXPECT_TRUE(json.ok());
        return json.ok() ? prettyJson(*json) : QByteArray();
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::unique_ptr<InspectableController> panel;
};

} // namespace ulvo::test
