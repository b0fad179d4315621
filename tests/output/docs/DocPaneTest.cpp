/*
 * Drives a shown main window the way a user would, with clicks and menu actions, and checks which
 * documentation page and pane come up. The fixture builds a project holding one request node and a
 * window over it, and the tests read the result back through tabs() and docPath(). The first tests
 * stay inside the document window: the panel's documentation button, the pane selector and the
 * welcome page. The later ones go through the Help menu to separate help windows and check their
 * lifetime, least size and remembered frame.
 */
#include "tests/support/QtTry.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "graph/Project.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/ui/RequestPanels.h"
#include "output/docs/DocumentableDocController.h"
#include "output/docs/HelpWindowController.h"
#include "panels/InspectableController.h"
#include "tests/output/docs/DocsTestSupport.h"
#include "tests/support/SameFrame.h"
#include "tests/support/ScreenGrab.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QUndoStack>

#include <algorithm>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// The documentation as a document window shows it: the Doc pane, the panels' documentation
// button, Help ▸ Ulvo Help and the welcome page.
class DocPaneTest : public ::testing::Test
{
protected:
    // The panels are registered before a test inspects the request, since the tests need
    // currentPanel() to exist. Mouse clicks need a window on screen, so the wait for exposure is
    // an assertion: a fatal failure in SetUp skips the test body, while TearDown still runs.
    void SetUp() override
    {
        useBundledDocs();
        registerRequestPanels();
        project = std::make_shared<Project>();
        request = Node::make<RequestNode>();
        project->insert(request);
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    TabContainerController *tabs() { return window->containerController()->tabContainer(); }
    // Gives an empty string while the pane has no page, so a comparison fails with a readable
    // message instead of following a null pointer.
    QString docPath()
    {
        const auto &page = tabs()->documentationController()->currentDocumentable();
        return page ? page->path() : QString();
    }

    // The window receives a plain pointer to this stack. The stack is therefore declared first,
    // and TearDown destroys the window while the stack still exists.
    QUndoStack undoStack;
    std::shared_ptr<Project> project;
    std::shared_ptr<RequestNode> request;
    std::unique_ptr<MainWindowController> window;
};

TEST_F(DocPaneTest, TheDocumentationButtonShowsTheKindsPageInTheDocPane)
{
    tabs()->inspect(request);
    ASSERT_TRUE(tabs()->currentPanel());
    auto *button =
        tabs()->currentPanel()->findChild<QAbstractButton *>(QStringLiteral("documentationButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(tabs()->currentPane(), TabPane::Documentation);
    EXPECT_EQ(docPath(), QStringLiteral("/index/nodes/request"));
    // The path alone would match even if the page came out blank, so a phrase of its text is
    // looked for too.
    EXPECT_TRUE(tabs()->documentationController()->textView()->toPlainText().contains(
        QLatin1String("composes an HTTP request")));
    grabToScreens(window.get(), QStringLiteral("doc-tab-request"));

    // A path of no page leaves the pane as it is.
    tabs()->switchTo(TabPane::Output, false);
    window->containerController()->showDocumentation(QStringLiteral("/index/nodes"));
    // Output was brought forward beforehand, so a Doc pane raised by the unknown path would show
    // up here.
    EXPECT_EQ(tabs()->currentPane(), TabPane::Output);
    EXPECT_EQ(docPath(), QStringLiteral("/index/nodes/request"));
}

TEST_F(DocPaneTest, ThePaneSelectorShowsTheDocPaneHoweverItComesForward)
{
    // The selector's segment 0 stands for the inspector and segment 2 for the Doc pane, as the
    // clicks below bear out.
    EXPECT_EQ(window->touchBar().selectedPaneSegment(), 0);
    tabs()->inspect(request);
    QTest::mouseClick(
        tabs()->currentPanel()->findChild<QAbstractButton *>(QStringLiteral("documentationButton")),
        Qt::LeftButton);
    EXPECT_EQ(window->touchBar().selectedPaneSegment(), 2);

    // Back to the inspector from the View menu, then the Doc tab clicked.
    window->action(QStringLiteral("togglePaneMenuItem0"))->trigger();
    EXPECT_EQ(window->touchBar().selectedPaneSegment(), 0);
    TabSelectControl *tabControl = tabs()->tabControl();
    // Tab tags and selector segments are numbered apart: the Doc tab has tag 4 here, while the
    // same pane is segment 2 in the selector.
    const auto docTab = std::find_if(tabControl->items().cbegin(), tabControl->items().cend(),
                                     [](const TabSelectItem &item) { return item.tag == 4; });
    ASSERT_NE(docTab, tabControl->items().cend());
    // The item's rectangle can be unset, so it is checked before it is used to aim the click.
    ASSERT_TRUE(docTab->rect);
    QTest::mouseClick(tabControl, Qt::LeftButton, {}, docTab->rect->center().toPoint());
    EXPECT_EQ(tabs()->currentPane(), TabPane::Documentation);
    EXPECT_EQ(window->touchBar().selectedPaneSegment(), 2);

    // Selecting another node keeps the page the reader chose.
    tabs()->inspect(request);
    tabs()->switchTo(TabPane::Documentation, false);
    EXPECT_EQ(docPath(), QStringLiteral("/index/nodes/request"));
}

TEST_F(DocPaneTest, TheWelcomePageSplitsTheWindow)
{
    window->containerController()->showWelcome();
    EXPECT_EQ(tabs()->currentPane(), TabPane::Documentation);
    EXPECT_EQ(docPath(), QStringLiteral("/index/welcome"));
    const QList<int> sizes = window->containerController()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The halves may differ by up to 20 pixels, which leaves room for the splitter handle and
    // rounding: 600 and 585 pass, 610 and 580 do not.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 20);
    grabToScreens(window.get(), QStringLiteral("doc-tab-welcome"));
}

// Each Help ▸ Ulvo Help opens a help window of its own on the index; a window closed is gone
// with its viewer, however many were opened.
TEST_F(DocPaneTest, EveryHelpItemOpensANewHelpWindow)
{
    QAction *help = window->action(QStringLiteral("helpMenuItem"));
    ASSERT_TRUE(help);
    // The item is triggered without opening its menu, so the enabled states are brought up to date
    // by hand; an action that has been disabled ignores trigger().
    window->validateActions();
    EXPECT_TRUE(help->isEnabled());
    QList<QPointer<HelpWindowController>> opened;
    for (int time = 0; time < 12; ++time) {
        help->trigger();
        opened.append(HelpWindowController::current());
        ASSERT_TRUE(opened.last());
        EXPECT_TRUE(opened.last()->isVisible());
        EXPECT_EQ(opened.last()->docController()->currentDocumentable()->path(),
                  QStringLiteral("/index"));
        // indexOf gives the first place that holds the same window. If the fourth trigger showed
        // the second window again, it would give 1 where time is 3.
        EXPECT_EQ(opened.indexOf(opened.last()), time) << "a window shown again";
    }
    for (const auto &helpWindow : std::as_const(opened))
        helpWindow->close();
    // The list holds QPointers, which turn null when their window is destroyed, so this waits for
    // destruction and not just for hiding.
    QTRY_VERIFY(std::none_of(opened.cbegin(), opened.cend(),
                             [](const auto &helpWindow) { return bool(helpWindow); }));
    // A viewer left behind without a parent would be a top-level widget itself, so both types are
    // searched for.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(), [](QWidget *shown) {
        return qobject_cast<HelpWindowController *>(shown) ||
               qobject_cast<DocumentableDocController *>(shown);
    }));
}

// Help ▸ Contact, chosen with the mouse, opens the contact page, which the index alone links to.
// The help window keeps its least size and reopens with the frame it was closed with.
TEST_F(DocPaneTest, HelpContactOpensTheContactPageInAWindowThatKeepsItsFrame)
{
    QSettings().remove(QStringLiteral("ulvo-help"));
    QMenu *help = nullptr;
    // The Help menu is recognised by the action it holds, not by its title.
    for (QAction *title : window->menuBar()->actions()) {
        if (title->menu() && title->menu()->findChild<QAction *>(QStringLiteral("helpMenuItem")))
            help = title->menu();
    }
    ASSERT_TRUE(help);
    QAction *contact = help->findChild<QAction *>(QStringLiteral("contactMenuItem"));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->text(), QStringLiteral("Contact"));
    // actionGeometry is in the coordinates of the bar or menu that shows the action, which is why
    // each click is sent to that same widget.
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {},
                      window->menuBar()->actionGeometry(help->menuAction()).center());
    QTRY_VERIFY(help->isVisible());
    ASSERT_TRUE(contact->isEnabled());
    QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(contact).center());
    QTRY_VERIFY(HelpWindowController::current());
    HelpWindowController *helpWindow = HelpWindowController::current();
    EXPECT_TRUE(helpWindow->isVisible());
    EXPECT_EQ(helpWindow->docController()->currentDocumentable()->path(),
              QStringLiteral("/index/contact"));
    grabToScreens(helpWindow, QStringLiteral("help-window-contact"));

    EXPECT_EQ(helpWindow->minimumSize(), QSize(600, 500));
    // A resize below the minimum is clamped, so asking for 300 by 200 gives 600 by 500.
    helpWindow->resize(300, 200);
    EXPECT_EQ(helpWindow->size(), QSize(600, 500));
    // The size lies above the minimum, so clamping cannot change it. On a screen whose free area
    // starts at (0, 0) the window's content is placed at (61, 47) and measures 620 by 510.
    const QRect closedAt =
        QRect(helpWindow->screen()->availableGeometry().topLeft(), QSize(620, 510))
            .translated(61, 47);
    helpWindow->setGeometry(closedAt);
    // The window system may apply a move late, and closing before it has would store another frame
    // than the one compared below.
    QTRY_COMPARE(helpWindow->geometry(), closedAt);
    helpWindow->close();
    QTRY_VERIFY(!HelpWindowController::current());

    window->action(QStringLiteral("helpMenuItem"))->trigger();
    ASSERT_TRUE(HelpWindowController::current());
    EXPECT_TRUE(sameFrame(HelpWindowController::current()->geometry(), closedAt));
    HelpWindowController::current()->close();
    QTRY_VERIFY(!HelpWindowController::current());
}

} // namespace
} // namespace ulvo::test
