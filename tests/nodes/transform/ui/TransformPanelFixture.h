#pragma once

#include "tests/panels/Clicks.h"
#include "tests/panels/ShowPanel.h"

#include "graph/NodeFactory.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "nodes/transform/ui/TransformPanels.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {

// A project with the transform kinds and panels registered, and the panel of one of its nodes
// shown as the inspector shows it.
class TransformPanelFixture : public ::testing::Test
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
    void show(const std::shared_ptr<Node> &node)
    {
        shownNode = node;
        panel = showPanelFor(node, project, QSize(520, 720));
        edits = std::make_unique<QSignalSpy>(panel.get(), &InspectableController::documentEdited);
    }
    Node *panelNode() const { return shownNode.get(); }
    template <typename W> W *find(const QString &name) const { return panel->findChild<W *>(name); }

    // Picks item `index` of a popup with the keyboard, as a user does.
    static void pick(QComboBox *popUp, int index)
    {
        ASSERT_TRUE(popUp);
        popUp->setFocus();
        QTest::keyClick(popUp, Qt::Key_Home);
        for (int step = 0; step < index; ++step)
            QTest::keyClick(popUp, Qt::Key_Down);
    }
    // Replaces a field's text by typing.
    static void retype(QLineEdit *field, const QString &text)
    {
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Clicks `item` of an open menu with the mouse.
    static void clickItem(QMenu *menu, const QString &text)
    {
        ASSERT_TRUE(menu);
        QTRY_VERIFY(menu->isVisible());
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        FAIL() << "no item " << text.toStdString();
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::unique_ptr<InspectableController> panel;
    std::unique_ptr<QSignalSpy> edits;
    std::shared_ptr<Node> shownNode;
};

} // namespace ulvo::test
