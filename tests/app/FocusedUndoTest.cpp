// Edit ▸ Undo and Redo in a document window: the focused editor's own history, the canvas's
// stack only while the canvas has the focus. Real Request and GraphQL panels, real key events
// and the real menu.
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/RequestPanels.h"
#include "output/docs/DocumentableDocController.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/TextViewOutputController.h"
#include "panels/InspectableController.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// Drives a real main window over a project of three nodes and checks which history Undo and Redo
// act on. Each test first deletes one node from the canvas, so the document's stack holds a single
// removal, then moves the focus and undoes by menu or by key. The node count tells where the
// command went: 3 means the removal was undone, 2 that it stands. A text editor answers with its
// own typing, a combo box with nothing, and the canvas and the read-only output panes with the
// document's stack.
class FocusedUndoTest : public ::testing::Test
{
protected:
    // Runs once, ahead of the first SetUp, which already asks the factory for nodes.
    static void SetUpTestSuite()
    {
        registerRequestNodeKinds();
        registerRequestPanels();
    }

    void SetUp() override
    {
        request = NodeFactory::makeNode(NodeType::Request);
        graphQL = NodeFactory::makeNode(NodeType::GraphQL);
        spare = NodeFactory::makeNode(NodeType::Request);
        ASSERT_TRUE(request && graphQL && spare);
        request->setCanvasOrigin(QPointF(40, 40));
        graphQL->setCanvasOrigin(QPointF(40, 200));
        spare->setCanvasOrigin(QPointF(340, 40));
        // The nodes go straight into the project, not through the undo stack, so the stack is
        // still empty when a test starts.
        for (const auto &node : {request, graphQL, spare})
            project->insert(node);
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // QApplication::focusWidget() stays null until a window of the application is active, and
        // the tests compare against it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The window was given the address of undoStack, so it goes before the members it works on.
    void TearDown() override { window.reset(); }

    MainController &canvas() const { return *window->containerController()->mainController(); }
    QAction *undo() const { return window->action(QStringLiteral("undoMenuItem")); }
    QAction *redo() const { return window->action(QStringLiteral("redoMenuItem")); }

    void clickNode(const std::shared_ptr<Node> &node)
    {
        // The node's centre is in scene coordinates; the click needs it in those of the viewport,
        // which is the widget that takes a scroll area's mouse events.
        const QPointF centre = canvas().canvas()->nodeView(node->id())->frame().center();
        QTest::mouseClick(canvas().scroller()->viewport(), Qt::LeftButton, {},
                          canvas().scroller()->mapFromScene(centre));
    }

    // Shows `node`'s panel and returns its editor at `path` (object names, outermost first),
    // focused by a click.
    QPlainTextEdit *focusEditorOf(const std::shared_ptr<Node> &node, const QStringList &path)
    {
        clickNode(node);
        TabContainerController *tabs = window->containerController()->tabContainer();
        // Looked up afresh on each retry, because the click may still be changing the panel. Each
        // name is searched below the object found before it: for the GraphQL query, first
        // queryEditorController under the panel, then editorView under that. A missing step gives
        // null, which carries through to the result.
        const auto find = [&]() -> QPlainTextEdit * {
            QObject *found = tabs->currentPanel();
            for (const QString &name : path)
                found = found ? found->findChild<QObject *>(name) : nullptr;
            return qobject_cast<QPlainTextEdit *>(found);
        };
        QPlainTextEdit *editor = nullptr;
        // QTRY_VERIFY returns without a value when it fails, which this function cannot do, so it
        // sits in a void lambda. A failure leaves just the lambda; hence the null check after it.
        [&] { QTRY_VERIFY((editor = find()) && editor->isVisible()); }();
        if (!editor)
            return nullptr;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, {8, 8});
        [&] { QTRY_COMPARE(QApplication::focusWidget(), editor); }();
        return editor;
    }

    // Chooses an item of the Edit menu the way a user does: the menu opens, a click picks it.
    void chooseFromEditMenu(QAction *item)
    {
        // Edit is found by position, as the second title in the menu bar, so this index has to
        // follow a change in the order of the menus.
        QMenu *edit = window->menuBar()->actions().at(1)->menu();
        ASSERT_TRUE(edit);
        // popup() returns at once, where exec() would block the test. The item's state is read
        // after the menu is visible, as a user would see it.
        edit->popup(window->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(edit->isVisible());
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item).center());
        QTRY_VERIFY(!edit->isVisible());
    }

    // Deletes `spare` from the canvas with the Delete key: one entry on the document's stack.
    void removeSpareFromCanvas()
    {
        clickNode(spare);
        // The focus decides whose history is used, so the key waits until the click has brought it
        // to the canvas.
        QTRY_COMPARE(QApplication::focusWidget(), canvas().scroller());
        QTest::keyClick(canvas().scroller()->viewport(), Qt::Key_Delete);
        // The tests build on these numbers: one command on the stack, and two of the three nodes
        // left.
        ASSERT_EQ(undoStack.count(), 1);
        ASSERT_EQ(project->nodes().size(), 2);
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<Node> request;
    std::shared_ptr<Node> graphQL;
    std::shared_ptr<Node> spare;
    QUndoStack undoStack;
    std::unique_ptr<MainWindowController> window;
};

TEST_F(FocusedUndoTest, TheCanvasUndoesItsOwnEditsWhileItHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(removeSpareFromCanvas());
    EXPECT_TRUE(undo()->isEnabled());
    // A command from the document's stack shows its name after "Undo"; for a text editor the item
    // reads plain "Undo".
    EXPECT_EQ(undo()->text(), QStringLiteral("Undo Remove Selection"));
    QTest::keyClick(canvas().scroller()->viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(project->nodes().size(), 3);
    // The removal was the stack's one command, so nothing is left to undo.
    EXPECT_FALSE(undo()->isEnabled());
    ASSERT_NO_FATAL_FAILURE(chooseFromEditMenu(redo()));
    EXPECT_EQ(project->nodes().size(), 2);
}

TEST_F(FocusedUndoTest, TheFocusedEditorUndoesItsTypingAndLeavesTheCanvasAlone)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<Node> node;
        QStringList editor;
    };
    ASSERT_NO_FATAL_FAILURE(removeSpareFromCanvas());
    for (const Case &row :
         {Case{"url editor", request, {QStringLiteral("urlEditor")}},
          Case{"graphql query",
               graphQL,
               {QStringLiteral("queryEditorController"), QStringLiteral("editorView")}}}) {
        SCOPED_TRACE(row.name);
        QPlainTextEdit *editor = focusEditorOf(row.node, row.editor);
        ASSERT_TRUE(editor);
        const QString before = editor->toPlainText();
        // The canvas has something to undo, the editor nothing yet.
        EXPECT_FALSE(undo()->isEnabled());
        QTest::keyClicks(editor, QStringLiteral("typed"));
        // The five keystrokes merge into one step of the editor's history, so a single undo below
        // brings back the whole earlier text.
        const QString typed = editor->toPlainText();
        ASSERT_NE(typed, before);
        EXPECT_TRUE(undo()->isEnabled());
        EXPECT_EQ(undo()->text(), QStringLiteral("Undo"));

        ASSERT_NO_FATAL_FAILURE(chooseFromEditMenu(undo()));
        EXPECT_EQ(editor->toPlainText(), before);
        // The focus has to be back in the editor once the menu closes, or the redo that follows
        // would go elsewhere.
        EXPECT_EQ(QApplication::focusWidget(), editor);
        ASSERT_NO_FATAL_FAILURE(chooseFromEditMenu(redo()));
        EXPECT_EQ(editor->toPlainText(), typed);
        // The shortcut means the same.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->toPlainText(), before);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->toPlainText(), typed);

        // Index 1 means the removal is still applied; had an undo reached the canvas, it would be
        // 0 and the project would hold 3 nodes.
        EXPECT_EQ(undoStack.index(), 1) << "the canvas's removal stays done";
        EXPECT_EQ(project->nodes().size(), 2);
    }
}

TEST_F(FocusedUndoTest, AControlWithoutHistoryUndoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(removeSpareFromCanvas());
    QPlainTextEdit *editor = focusEditorOf(request, {QStringLiteral("urlEditor")});
    ASSERT_TRUE(editor);
    auto *method = editor->window()->findChild<QComboBox *>(QStringLiteral("methodPopUp"));
    ASSERT_TRUE(method);
    // Focus is set directly, since a click would open the combo box's list.
    method->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), method);
    // The stack still holds the removal, yet it is not offered: a control without a history does
    // not fall back to the canvas's.
    EXPECT_FALSE(undo()->isEnabled());
    QTest::keyClick(method, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoStack.index(), 1);
    EXPECT_EQ(project->nodes().size(), 2);
}

} // namespace
} // namespace ulvo::test

namespace ulvo::test {
namespace {

TEST_F(FocusedUndoTest, TheOutputAndDocPanesUndoTheDocumentsEdits)
{
    ASSERT_NO_FATAL_FAILURE(removeSpareFromCanvas());
    TabContainerController *tabs = window->containerController()->tabContainer();
    struct Pane
    {
        const char *name;
        TabPane pane;
        QAbstractScrollArea *view;
    };
    const Pane panes[] = {
        {"output", TabPane::Output, tabs->outputController()->textView()},
        {"documentation", TabPane::Documentation, tabs->documentationController()->textView()},
    };
    for (const Pane &row : panes) {
        SCOPED_TRACE(row.name);
        tabs->switchTo(row.pane, true);
        QTRY_VERIFY(row.view->isVisible());
        // A click into the read-only text, as after reading what a run printed.
        QTest::mouseClick(row.view->viewport(), Qt::LeftButton, {}, {10, 10});
        // The focus may land on the view or on a widget inside it; both count as the pane.
        QTRY_VERIFY(QApplication::focusWidget() &&
                    (QApplication::focusWidget() == row.view ||
                     row.view->isAncestorOf(QApplication::focusWidget())));
        ASSERT_TRUE(undo()->isEnabled());
        EXPECT_EQ(undo()->text(), QStringLiteral("Undo Remove Selection"));
        ASSERT_NO_FATAL_FAILURE(chooseFromEditMenu(undo()));
        EXPECT_EQ(project->nodes().size(), 3);
        ASSERT_NO_FATAL_FAILURE(chooseFromEditMenu(redo()));
        // Redoing leaves the removal applied again, so the next pane starts from the same 2 nodes
        // and the same enabled Undo.
        EXPECT_EQ(project->nodes().size(), 2);
    }
    // The shortcut means the same there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    // The focus is still in the documentation pane, the last one visited, so the key starts from
    // there and takes the count from 2 to 3.
    EXPECT_EQ(project->nodes().size(), 3);
}

} // namespace
} // namespace ulvo::test
