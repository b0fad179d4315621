/*
 * Drives the preferences window through its toolbar and its own calls, checking which pane shows,
 * what the title says and where the window lies. Two tests take the window from an AppDelegate set
 * up over a temporary folder; the other builds a bare window with panes of its own. A pane is
 * added as a title, an icon and a function that makes its widget, and the order of adding gives
 * both its toolbar position and its index. The tests rely on that shared order when they pair
 * toolbar items with panes.
 */
#include "app/PreferencesWindow.h"
#include "app/AppDelegate.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "tests/support/ScreenGrab.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

QToolBar *toolBar(PreferencesWindow *window)
{
    return window->findChild<QToolBar *>(QStringLiteral("preferencesToolbar"));
}

TEST(PreferencesWindowTest, CtrlCommaShowsTheOneWindowAndItsToolbarSwitchesThePanes)
{
    // Declared before the delegate so that the folder outlives it.
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    AppDelegate delegate(resources.path(), resources.path());
    DocumentSession *session = delegate.openUntitled();
    MainWindowController *documentWindow = session->window();
    documentWindow->activateWindow();
    // A window's shortcuts answer only while it is active, so the key must not be sent earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(documentWindow));

    QTest::keyClick(documentWindow, Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindow *window = delegate.preferencesWindow();
    QTRY_VERIFY(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("General"));
    QStringList titles;
    for (QAction *item : toolBar(window)->actions()) {
        titles << item->text();
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Networking"),
                                   QStringLiteral("Editor"), QStringLiteral("User Scripts"),
                                   QStringLiteral("Keys")}));

    // Every window's menu item shows the same window.
    documentWindow->action(QStringLiteral("preferencesMenuItem"))->trigger();
    EXPECT_EQ(delegate.preferencesWindow(), window);

    // Runs parallel to the toolbar: entry 4, "documentKeys", is the object name of the pane titled
    // "Keys".
    const char *identifiers[] = {"general", "networking", "editor", "userScripts", "documentKeys"};
    const QList<QAction *> items = toolBar(window)->actions();
    for (int index = 0; index < items.size(); ++index) {
        // An action has no place on the screen; the toolbar's button for it does, and takes a real
        // click.
        QTest::mouseClick(toolBar(window)->widgetForAction(items.at(index)), Qt::LeftButton);
        ASSERT_TRUE(window->pane(index));
        EXPECT_EQ(window->pane(index)->objectName(), QLatin1String(identifiers[index]));
        EXPECT_TRUE(window->pane(index)->isVisible());
        EXPECT_EQ(window->windowTitle(), items.at(index)->text());
        grabToScreens(window, QStringLiteral("preferences-window-%1").arg(identifiers[index]));
    }
    // A pane shown once is kept, not made again.
    QWidget *general = window->pane(0);
    // The loop ended on the last pane, so this click really switches back to the first one.
    QTest::mouseClick(toolBar(window)->widgetForAction(items.at(0)), Qt::LeftButton);
    EXPECT_EQ(window->pane(0), general);
}

TEST(PreferencesWindowTest, AnAddedPaneIsMadeWhenFirstShownAndOnlyThen)
{
    PreferencesWindow window;
    int made = 0;
    window.addPane(QStringLiteral("First"), {}, [] { return new QLabel(QStringLiteral("first")); });
    window.addPane(QStringLiteral("Keys"), {}, [&made] {
        ++made;
        return new QLabel(QStringLiteral("keys"));
    });
    window.showWindow();
    // Showing the window selects pane 0, which must not run the second pane's function.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(window.selectedPane(), 0);
    window.selectPane(1);
    window.selectPane(0);
    window.selectPane(1);
    // Pane 1 was selected twice with pane 0 in between, yet its function ran once.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(qobject_cast<QLabel *>(window.pane(1))->text(), QStringLiteral("keys"));
    // With two panes, 7 is out of range and leaves the selection at 1.
    window.selectPane(7);
    EXPECT_EQ(window.selectedPane(), 1);
}

// Whatever pane it shows, the whole window is on the screen: it opens inside the screen's
// available area and a pane taller than the screen grows it only to the screen's height.
TEST(PreferencesWindowTest, TheWindowStaysOnTheScreenWhicheverPaneItShows)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    AppDelegate delegate(resources.path(), resources.path());
    PreferencesWindow *window = delegate.preferencesWindow();
    // The spacer asks for 3000 pixels, but its Preferred policy lets it shrink, so the pane sets
    // no minimum height that would force the window past the screen.
    window->addPane(QStringLiteral("Tall"), {}, [] {
        auto *pane = new QWidget;
        auto *column = new QVBoxLayout(pane);
        column->addSpacerItem(
            new QSpacerItem(300, 3000, QSizePolicy::Preferred, QSizePolicy::Preferred));
        return pane;
    });
    delegate.showPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    // frameGeometry includes the title bar and borders, so these must fit as well.
    EXPECT_TRUE(available.contains(window->frameGeometry()));

    const QList<QAction *> items = toolBar(window)->actions();
    for (QAction *item : items) {
        SCOPED_TRACE(item->text().toStdString());
        QTest::mouseClick(toolBar(window)->widgetForAction(item), Qt::LeftButton);
        EXPECT_EQ(window->windowTitle(), item->text());
        QTRY_VERIFY(available.contains(window->frameGeometry()));
    }
    // The loop ended on the tall pane. Two pixels of slack are allowed below the full available
    // height.
    EXPECT_GE(window->frameGeometry().height(), available.height() - 2)
        << "the tall pane grows the window as far as the screen lets it";
}

} // namespace
} // namespace ulvo::test
