// The window's editor-pane command: the toolbar's Editor segment and View ▸ Expand or Collapse
// Editor are offered only for an inspected panel with an editor pane, and fold that panel's
// options pane away and back.
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "panels/InspectableController.h"
#include "tests/support/ScreenGrab.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

class EditorPaneCommandTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerNodeFamilies(); }

    void SetUp() override
    {
        project = std::make_shared<Project>();
        document = add(NodeType::Document, QPointF(60, 80));
        hash = add(NodeType::Hash, QPointF(60, 260));
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        segment = window->findChild<QToolButton *>(QStringLiteral("altPaneToggle2"));
        menuItem = window->action(QStringLiteral("toggleEditorPaneMenuItem"));
        ASSERT_TRUE(segment && menuItem);
    }

    std::shared_ptr<Node> add(NodeType type, QPointF origin)
    {
        auto node = NodeFactory::makeNode(type);
        EXPECT_TRUE(node);
        node->setCanvasOrigin(origin);
        project->insert(node);
        return node;
    }

    TabContainerController *tabs() const { return window->containerController()->tabContainer(); }

    // Selects the node with a click on the canvas, as a user does.
    void select(const std::shared_ptr<Node> &node)
    {
        MainController *canvas = window->containerController()->mainController();
        const QPointF centre = canvas->canvas()->nodeView(node->id())->frame().center();
        QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, {},
                          canvas->scroller()->mapFromScene(centre));
        QTRY_VERIFY(tabs()->currentPanel());
    }

    QMenu *viewMenu() const
    {
        for (QAction *title : window->menuBar()->actions()) {
            if (title->menu() && title->menu()->actions().contains(menuItem))
                return title->menu();
        }
        return nullptr;
    }

    // Opens View in the menu bar and reports whether the item is enabled there; a click then
    // chooses it, anything else closes the menu.
    bool menuItemEnabled(bool choose)
    {
        QMenu *menu = viewMenu();
        EXPECT_TRUE(menu);
        if (!menu)
            return false;
        QMenuBar *bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
            ADD_FAILURE() << "View did not open";
            return false;
        }
        const bool enabled = menuItem->isEnabled();
        if (choose)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menuItem).center());
        else
            menu->close();
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
        return enabled;
    }

    // The inspected panel's split: its first pane holds the options, the rest the editor.
    QSplitter *split() const
    {
        InspectableController *panel = tabs()->currentPanel();
        return panel ? panel->findChild<QSplitter *>() : nullptr;
    }

    QUndoStack undoStack;
    std::shared_ptr<Project> project;
    std::shared_ptr<Node> document;
    std::shared_ptr<Node> hash;
    std::unique_ptr<MainWindowController> window;
    QToolButton *segment = nullptr;
    QAction *menuItem = nullptr;
};

TEST_F(EditorPaneCommandTest, OfferedOnlyForAPanelWithAnEditorPane)
{
    EXPECT_FALSE(segment->isEnabled()) << "nothing inspected";
    EXPECT_FALSE(menuItemEnabled(false));

    select(hash);
    EXPECT_FALSE(segment->isEnabled());
    EXPECT_FALSE(menuItemEnabled(false));

    // The segment follows the selection at once; the menu item when View opens.
    select(document);
    EXPECT_TRUE(segment->isEnabled());
    EXPECT_TRUE(menuItemEnabled(false));

    // With the Output in front the menu's command has nothing on screen to act on; the toolbar
    // keeps offering it for the inspected panel.
    tabs()->switchTo(TabPane::Output, false);
    EXPECT_TRUE(segment->isEnabled());
    EXPECT_FALSE(menuItemEnabled(false));
    tabs()->switchTo(TabPane::Inspector, false);

    select(hash);
    EXPECT_FALSE(segment->isEnabled());
    tabs()->inspect(nullptr);
    EXPECT_FALSE(segment->isEnabled());
}

TEST_F(EditorPaneCommandTest, SegmentAndMenuFoldTheDocumentPanelsOptions)
{
    select(document);
    QSplitter *panes = split();
    ASSERT_TRUE(panes && panes->count() >= 2);
    QWidget *options = panes->widget(0);
    QWidget *editor = panes->widget(panes->count() - 1);
    QTRY_VERIFY(options->isVisible() && options->height() > 0);
    const int sharedHeight = editor->height();
    const bool canvasShown = !window->containerController()->isPaneCollapsed(0);

    QTest::mouseClick(segment, Qt::LeftButton);
    QTRY_VERIFY(options->isHidden());
    QTRY_VERIFY(editor->height() > sharedHeight);
    EXPECT_EQ(!window->containerController()->isPaneCollapsed(0), canvasShown)
        << "the window's panes stay as they were";
    grabToScreens(window.get(), QStringLiteral("app-editor-pane-expanded"));

    ASSERT_TRUE(menuItemEnabled(true));
    QTRY_VERIFY(options->isVisible());
    QTRY_COMPARE(editor->height(), sharedHeight);

    // The editor's own expand button and the window's command flip the same pane.
    ASSERT_TRUE(menuItemEnabled(true));
    QTRY_VERIFY(options->isHidden());
    QToolButton *expand =
        tabs()->currentPanel()->findChild<QToolButton *>(QStringLiteral("expandButton"));
    ASSERT_TRUE(expand);
    QTest::mouseClick(expand, Qt::LeftButton);
    QTRY_VERIFY(options->isVisible());
    grabToScreens(window.get(), QStringLiteral("app-editor-pane-shared"));
}

// Every panel with an editor pane takes the command; a panel without one is never sent it.
TEST_F(EditorPaneCommandTest, EachEditorPanelFoldsItsOptions)
{
    const NodeType kinds[] = {NodeType::Document, NodeType::Collection, NodeType::Script,
                              NodeType::GraphQL,  NodeType::Browser,    NodeType::WebSocket};
    for (const NodeType kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto node = add(kind, QPointF(320, 80));
        tabs()->inspect(node);
        InspectableController *panel = tabs()->currentPanel();
        ASSERT_TRUE(panel && panel->hasEditorPane());
        QTRY_VERIFY(segment->isEnabled());
        QSplitter *panes = split();
        ASSERT_TRUE(panes);
        QWidget *options = panes->widget(0);
        QTRY_VERIFY(options->isVisible());
        QTest::mouseClick(segment, Qt::LeftButton);
        QTRY_VERIFY(options->isHidden());
        QTest::mouseClick(segment, Qt::LeftButton);
        QTRY_VERIFY(options->isVisible());
    }
    tabs()->inspect(hash);
    EXPECT_FALSE(tabs()->currentPanel()->hasEditorPane());
    EXPECT_FALSE(segment->isEnabled());
}

} // namespace
} // namespace ulvo::test
