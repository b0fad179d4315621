/*
 * Drives a shown main window over a small project and checks how runs, pauses, stops and
 * selections appear in its actions, status line, output pane, inspector and touch bar. The fixture
 * wires a source node to a Print node, and a test gives the source a behaviour that blocks, defers
 * or prints an issue. Behaviours run on the runner's thread while the test body stays on the GUI
 * thread, so the two meet through atomics and posted calls. Results that arrive later are awaited
 * with the QTRY macros, which keep the event loop turning; plain expectations mark what must
 * already hold when a call returns.
 */
#include "TestKinds.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/SettingsContainerController.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasSettingsController.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/Selectable.h"
#include "documents/UlvoDocument.h"
#include "documents/ui/ProjectConfigController.h"
#include "documents/ui/ProjectSettingsSplitController.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/TextViewOutputController.h"
#include "panels/InspectableController.h"
#include "panels/PanelRegistry.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/SeparateSessionWindows.h"
#include "transfer/TransferPlan.h"
#include "transfer/ui/CookieJarEditController.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace ulvo::test {
namespace {

// A session window of a test kind: reports `result` when the test or Stop ends it; asking twice
// reports twice, which the container must take only once.
class TestSession final : public DeferrableController
{
public:
    explicit TestSession(SessionWindows::Finished finished)
        : m_widget(new QLabel(QStringLiteral("session"))), m_finished(std::move(finished))
    {}
    QWidget *widget() override { return m_widget; }
    // Counts calls, not reports, so one ending leaves endCount at 1 although the callback fires
    // twice. The second report reads m_finished again, so the receiver must not destroy the
    // session while it handles the first.
    void endSession() override
    {
        ++endCount;
        m_finished(NodeResult{});
        m_finished(NodeResult{});
    }
    // Static, because tests read it after the session itself may be gone; SetUp puts it back to 0.
    static inline int endCount = 0;

private:
    QWidget *m_widget;
    SessionWindows::Finished m_finished;
};

// A panel that keeps its field's text back until it commits, as the editor panels do.
class KeptBackPanel final : public InspectableController
{
public:
    KeptBackPanel() : field(new QLineEdit(this))
    {
        ++made;
        // textEdited fires for typing but not for setText, so filling the field in inspect() does
        // not count as an edit of the document.
        connect(field, &QLineEdit::textEdited, this, &InspectableController::documentEdited);
    }
    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &) override
    {
        // The cast yields null for any other kind of object. The weak pointer is then empty, the
        // field keeps its former text and commitEdits() writes nothing.
        node = std::dynamic_pointer_cast<ShellTestNode>(object);
        if (const auto shown = node.lock())
            field->setText(shown->text);
    }
    // The one place where typed text reaches the node. A run that starts without this call would
    // still print the old text.
    void commitEdits() override
    {
        if (const auto shown = node.lock())
            shown->text = field->text();
    }

    QLineEdit *field;
    // Weak, so an open panel does not keep its node alive; both users lock it first and do nothing
    // if the node is gone.
    std::weak_ptr<ShellTestNode> node;
    // Counts constructions, which lets a test tell a kept panel from one made anew. The test that
    // reads it sets it to 0 first.
    static inline int made = 0;
};

// Owns the project, the undo stack and the window, and carries the flags through which a test
// steers a node on the runner's thread. The helpers below dereference `window`, so they may not be
// called once a test has reset it.
class ContainerControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSession::endCount = 0;
        // The factory is in place before the window exists, so any session opened later is a
        // TestSession. A raw pointer is noted before ownership passes to the caller.
        SessionWindows::registerFactory(false, [this](const SessionStart &, auto finished) {
            auto session = std::make_unique<TestSession>(std::move(finished));
            lastSession = session.get();
            return session;
        });
        project = std::make_shared<Project>();
        // Made with the default kind, which is NodeType::Hash: the tests that register a panel for
        // Hash see it appear for this node.
        source = makeNode(QStringLiteral("source"));
        out = makeNode(QStringLiteral("out"), NodeType::Print);
        // The positions matter to the mouse tests. Both nodes sit at y = 80, so the scene point
        // (200, 400) is empty canvas, and a band from (20, 20) to (700, 200) reaches both.
        source->setCanvasOrigin(QPointF(60, 80));
        out->setCanvasOrigin(QPointF(360, 80));
        project->insert(source);
        project->insert(out);
        connect(*project, source, out);
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->show();
        // Mouse clicks and screenshots need a window that is really on screen. If this fails,
        // gtest skips the test body but still calls TearDown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // Set before the window goes, so that a node still spinning in blockIn() can return and
        // the runner's thread can end. In tests that have already closed the window, the reset
        // below does nothing.
        release = true;
        window.reset();
    }

    ContainerController &container() { return *window->containerController(); }
    TextViewOutputController &viewer() { return *container().tabContainer()->outputController(); }
    QString output() { return viewer().textStorage()->document()->toPlainText(); }
    QString status() { return window->statusView()->contentView()->statusText()->text(); }
    // Validates first, so the answer reflects the state at this moment and not the one at the last
    // refresh. The name must belong to an existing action, since the result is dereferenced
    // unchecked.
    bool enabled(const char *name)
    {
        window->validateActions();
        return window->action(QString::fromLatin1(name))->isEnabled();
    }

    // Makes `node` wait on the runner's thread until the test releases it or Stop cancels it.
    void blockIn(const std::shared_ptr<ShellTestNode> &node)
    {
        node->behaviour = [this](ShellTestNode &self, Project &, RunDelegate *) {
            // Tells the test body that the node is now inside its wait, so a Stop or a close that
            // follows hits a running node.
            entered = true;
            while (!release && !self.canceled)
                std::this_thread::yield();
            NodeResult result;
            // Cancelling wins: if the test has released the node and it was also canceled, the
            // result is Canceled.
            result.status = self.canceled ? TriggerStatus::Canceled : TriggerStatus::Ok;
            return result;
        };
    }

    // Makes `node` pause the run for a browser session, as a Browser node does.
    void deferIn(const std::shared_ptr<ShellTestNode> &node)
    {
        // Taken here on the GUI thread and held as a QPointer, because the window may be closed
        // between the node's run and the posted call; the call then finds null and opens nothing.
        QPointer<ContainerController> target = &container();
        node->behaviour = [target](ShellTestNode &self, Project &project, RunDelegate *) {
            SessionStart start{
                false, self.shared_from_this(), project.shared_from_this(), {}, nullptr, nullptr};
            // Windows may be touched on the GUI thread only, so the opening is posted to qApp's
            // thread. From the runner's thread this returns at once, and the node may report
            // Deferred before the session window exists; tests therefore wait for isPaused().
            QMetaObject::invokeMethod(qApp, [target, start] {
                if (target)
                    target->openSessionWindow(start);
            });
            NodeResult result;
            result.status = TriggerStatus::Deferred;
            return result;
        };
    }

    // Declared before `window`, as is the project: members are destroyed in reverse order, so the
    // stack the window points to outlives it.
    QUndoStack undoStack;
    std::shared_ptr<Project> project;
    std::shared_ptr<ShellTestNode> source;
    std::shared_ptr<ShellTestNode> out;
    std::unique_ptr<MainWindowController> window;
    // Not owned. It is valid while the session lives, so tests use it while the run is paused.
    TestSession *lastSession = nullptr;
    // Atomic, as are the reads in the wait loops: the test thread sets it while the runner's
    // thread polls it.
    std::atomic<bool> release = false;
    std::atomic<bool> entered = false;
};

TEST_F(ContainerControllerTest, RunPrintsThroughTheOutNodeAndEndsOnTheStatusLine)
{
    source->text = QStringLiteral("response body");
    window->action(QStringLiteral("runButton"))->trigger();
    // Checked without waiting: the pane has to switch within the trigger itself, before any output
    // has come in.
    EXPECT_EQ(container().tabContainer()->currentPane(), TabPane::Output);
    QTRY_VERIFY(!container().isRunning());
    // The end of the run and its printed text are awaited separately, since the text may reach the
    // view after isRunning() has turned false.
    QTRY_VERIFY(output().contains(QStringLiteral("response body")));
    QTRY_VERIFY(status().startsWith(QStringLiteral("Finished\t")));
    EXPECT_TRUE(status().endsWith(QLatin1Char('s')));
    EXPECT_TRUE(project->messageBus().messages().isEmpty());
    grabToScreens(window.get(), QStringLiteral("app-window-after-run"));

    // A second run starts afresh.
    source->text = QStringLiteral("second body");
    window->action(QStringLiteral("runButton"))->trigger();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(output().contains(QStringLiteral("second body")));
    // Checked after the new text has arrived, so it shows that the second run cleared the first
    // one's output and did not append to it.
    EXPECT_FALSE(output().contains(QStringLiteral("response body")));
}

TEST_F(ContainerControllerTest, ItemsFollowTheRunState)
{
    // The expected enabled flags for one state. In each row below the toolbar buttons agree with
    // the Project menu's items, and runSelection is off because this test selects no node.
    struct Row
    {
        const char *state;
        bool run, stop, runMenu, stopMenu, runSelection;
    };
    const auto expect = [this](const Row &row) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(enabled("runButton"), row.run);
        EXPECT_EQ(enabled("stopButton"), row.stop);
        EXPECT_EQ(enabled("projectRunMenuItem"), row.runMenu);
        EXPECT_EQ(enabled("projectStopMenuItem"), row.stopMenu);
        EXPECT_EQ(enabled("runSelectionMenuItem"), row.runSelection);
        // These three do not depend on the run: they stay enabled in all the states tested, even
        // while a session's sheet holds the window.
        EXPECT_TRUE(enabled("openNodePickerMenuItem"));
        EXPECT_TRUE(enabled("projectSettingsMenuItem"));
        EXPECT_TRUE(enabled("configurationsMenuItem"));
    };
    expect({"idle", true, false, true, false, false});
    EXPECT_TRUE(window->touchBar().runButtonEnabled());

    blockIn(source);
    container().runProject();
    // No wait before this: runProject() must count as running by the time it returns, or a quick
    // second click could start another run.
    expect({"running", false, true, false, true, false});
    EXPECT_TRUE(window->touchBar().stopButtonEnabled());
    release = true;
    QTRY_VERIFY(!container().isRunning());
    expect({"finished", true, false, true, false, false});

    // Replaces the blocking behaviour on the same node. `release` is still true from above, which
    // does not matter here, as the deferring behaviour never reads it.
    deferIn(source);
    container().runProject();
    QTRY_VERIFY(container().isPaused());
    // The session's sheet holds the window: nothing there can be clicked, Stop included.
    expect({"paused under a sheet", false, false, false, false, false});
    // The touch bar shows the idle state while a session window is open.
    EXPECT_TRUE(window->touchBar().runButtonEnabled());
    // A run asked for during a pause is ignored: the paused run stays as it was and is not
    // replaced or resumed.
    container().runProject();
    EXPECT_TRUE(container().isPaused());
    // Stands for the session finishing by itself. Its two reports must resume the run once, after
    // which the run goes on to its end.
    lastSession->endSession();
    QTRY_VERIFY(!container().isRunning());
    expect({"resumed and finished", true, false, true, false, false});

    // Lives until the end of the test, so the next session opens beside the window and not as a
    // sheet on it. The window then stays usable, and Stop becomes enabled during the pause.
    const SeparateSessionWindows separate;
    container().runProject();
    QTRY_VERIFY(container().isPaused());
    expect({"paused beside a window", false, true, false, true, false});
    lastSession->endSession();
    QTRY_VERIFY(!container().isRunning());
}

TEST_F(ContainerControllerTest, APausedRunResumesOnceAndStopEndsTheSession)
{
    // Needed for the Stop click below: under a sheet the stop button is disabled, and triggering a
    // disabled action does nothing.
    const SeparateSessionWindows separate;
    deferIn(source);
    container().runProject();
    QTRY_VERIFY(container().isPaused());
    ASSERT_TRUE(container().sessionWindow());
    EXPECT_TRUE(container().sessionWindow()->isVisible());
    QTRY_COMPARE(status(), QStringLiteral("Browser: waiting for exit condition ..."));

    window->action(QStringLiteral("stopButton"))->trigger();
    QTRY_VERIFY(!container().isRunning());
    // One ending, although the session reported twice: Stop ends the session, and neither report
    // makes the container end it again.
    EXPECT_EQ(TestSession::endCount, 1);
    // The notice names the node that was waiting, here "source", on the line after the message.
    QTRY_VERIFY(output().contains(QStringLiteral("Stopped by user\nsource: ")));
    EXPECT_FALSE(container().sessionWindow());
    QTRY_VERIFY(status().startsWith(QStringLiteral("Stopped\t")));
}

TEST_F(ContainerControllerTest, TheStatusLineSaysHowTheRunEnded)
{
    struct Row
    {
        const char *name;
        std::optional<ErrorLevel> issue;
        bool stop;
        const char *line;
    };
    // The order of the rows counts. Stop outranks an earlier error, and the last row repeats the
    // first to show that a failed or stopped run leaves nothing behind in the next status line.
    const Row rows[] = {
        {"a clean run", std::nullopt, false, "Finished\t"},
        {"a warning", ErrorLevel::Warning, false, "Finished\t"},
        {"an error", ErrorLevel::Error, false, "Failed\t"},
        {"a fatal issue", ErrorLevel::Fatal, false, "Failed\t"},
        {"Stop", std::nullopt, true, "Stopped\t"},
        {"an error, then Stop", ErrorLevel::Error, true, "Stopped\t"},
        {"a clean run after those", std::nullopt, false, "Finished\t"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // All three flags are cleared for each row, as the rows share one node. If `release` or
        // `canceled` stayed set, the node of a later Stop row could leave its loop before Stop is
        // clicked.
        release = false;
        entered = false;
        source->canceled = false;
        source->behaviour = [this, &row](ShellTestNode &self, Project &, RunDelegate *delegate) {
            if (row.issue)
                delegate->printIssue(QStringLiteral("it went %1").arg(QLatin1String(row.name)),
                                     *row.issue, self.shared_from_this(), std::nullopt);
            // Set after the issue is printed, so in "an error, then Stop" the error is sure to
            // come first.
            entered = true;
            while (row.stop && !release && !self.canceled)
                std::this_thread::yield();
            // The node returns the same default result in all rows. "Failed" therefore has to come
            // from the printed issue and "Stopped" from the Stop action, not from the node's own
            // status.
            return NodeResult{};
        };
        window->action(QStringLiteral("runButton"))->trigger();
        if (row.stop) {
            // Without this wait Stop could arrive before the node had printed its issue, and the
            // row would no longer test that order.
            QTRY_VERIFY(entered);
            window->action(QStringLiteral("stopButton"))->trigger();
        }
        QTRY_VERIFY(!container().isRunning());
        QTRY_VERIFY(status().startsWith(QLatin1String(row.line)));
        EXPECT_TRUE(status().endsWith(QLatin1Char('s')));
        // An empty optional compares unequal to a value, so rows without an issue take no
        // screenshot; the fatal row and the stopped one are left out too.
        if (row.issue == ErrorLevel::Error && !row.stop)
            grabToScreens(window.get(), QStringLiteral("app-window-after-failed-run"));
    }
}

TEST_F(ContainerControllerTest, ClosingTheSessionWindowResumesTheRun)
{
    deferIn(source);
    container().runProject();
    QTRY_VERIFY(container().isPaused());
    // Closing the window has to count as ending the session. Otherwise the run would stay paused
    // with nothing left that could resume it.
    container().sessionWindow()->close();
    QTRY_VERIFY(!container().isRunning());
    EXPECT_EQ(TestSession::endCount, 1);
}

TEST_F(ContainerControllerTest, ACycleIsReportedAndNothingRuns)
{
    // Gives the cycle source → other → source, while the edge from source to the Print node stays
    // in place.
    auto other = makeNode(QStringLiteral("other"));
    project->insert(other);
    connect(*project, source, other);
    connect(*project, other, source);
    container().runProject();
    // No wait: the cycle is found before anything starts, so the run is refused within the call.
    EXPECT_FALSE(container().isRunning());
    // The notice's message line follows the line break that opens it.
    QTRY_COMPARE(viewer().textStorage()->noticeAt(1), std::optional(ErrorLevel::Error));
    // The run never began, so the line reads "Ready" and not "Failed"; the error shows up as a
    // notice in the output.
    QTRY_COMPARE(status(), QStringLiteral("Ready"));
    EXPECT_TRUE(enabled("runButton"));
}

TEST_F(ContainerControllerTest, ClosingTheWindowDuringARunCancelsAndJoins)
{
    blockIn(source);
    container().runProject();
    ASSERT_TRUE(container().isRunning());
    // Makes sure the node is inside its loop. `release` is false, so from here cancelling is what
    // can end it, and a close that joined without cancelling would hang.
    QTRY_VERIFY(entered);
    window.reset();
    // The node can still be read because the fixture holds its own shared pointer to it.
    EXPECT_TRUE(source->canceled);
    // Reports still queued find no window.
    QCoreApplication::processEvents();
}

TEST_F(ContainerControllerTest, ClosingTheWindowWhilePausedEndsTheRun)
{
    deferIn(source);
    container().runProject();
    QTRY_VERIFY(container().isPaused());
    // Here no thread is blocked; what is open is a session. The test has no expectation after this
    // point: it passes if the teardown and the events handled next go through without a crash.
    window.reset();
    QCoreApplication::processEvents();
}

TEST_F(ContainerControllerTest, TheCanvasMenuOpensTheProjectSheetsOfTheWindow)
{
    UlvoDocument document;
    window->setDocument(&document);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MainController *canvas = container().mainController();
    QWidget *viewport = canvas->scroller()->viewport();
    // Scene coordinates mapped to the viewport, since that is the widget that receives the mouse
    // events. The point lies well below both nodes.
    const QPoint empty = canvas->scroller()->mapFromScene(QPointF(200, 400));
    struct Row
    {
        const char *item;
        // A lookup and not a pointer, because the sheet does not exist until its item is chosen
        // and may be gone again after it is closed.
        std::function<QDialog *()> sheet;
    };
    const Row rows[] = {
        {"Project Settings…",
         [this] { return window->findChild<ProjectSettingsSplitController *>(); }},
        {"Environment Variables…",
         [this] { return window->findChild<ProjectConfigController *>(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // A press without a release is enough to open the menu.
        QTest::mousePress(viewport, Qt::RightButton, {}, empty);
        QMenu *menu = canvas->menus().canvasMenu();
        QTRY_VERIFY(menu->isVisible());
        QAction *item = nullptr;
        for (QAction *action : menu->actions()) {
            // The ellipsis in the titles is not ASCII, so the text has to be read as UTF-8; read
            // as Latin-1 it would match no item.
            if (action->text() == QString::fromUtf8(row.item))
                item = action;
        }
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        // Clicks the item where it is drawn and does not trigger the action directly, so the menu
        // must really be showing and offering it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QTRY_VERIFY(row.sheet() && row.sheet()->isVisible());
        grabToScreens(window.get(), QStringLiteral("app-canvas-menu-sheet"));
        row.sheet()->reject();
        // Rejecting may either delete the sheet or merely hide it, and both are accepted. The
        // delete that follows removes a hidden one and does nothing on null.
        QTRY_VERIFY(!row.sheet() || !row.sheet()->isVisible());
        delete row.sheet();
    }
}

TEST_F(ContainerControllerTest, CookiesOpensTheCookieEditorInAWindowOfItsOwn)
{
    ASSERT_TRUE(enabled("cookiesMenuItem"));
    window->action(QStringLiteral("cookiesMenuItem"))->trigger();
    // Turns null when the editor is destroyed, which is how the end of the test sees that closing
    // the window also deletes it.
    QPointer<CookieJarEditController> editor;
    // Searches the application's top-level widgets, because the editor has no parent and
    // findChild() on the window would not reach it. Invisible ones are passed over.
    const auto shown = [&editor] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<CookieJarEditController *>(top);
                found && found->isVisible())
                editor = found;
        }
        return bool(editor);
    };
    QTRY_VERIFY(shown());
    EXPECT_EQ(editor->path(), cookieFilePath());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Ulvo Cookies"));
    EXPECT_FALSE(editor->parent()) << "the cookies are the application's, not this document's";
    QTRY_VERIFY(!editor->isLoading());
    grabToScreens(editor, QStringLiteral("app-cookies-window"));
    editor->close();
    QTRY_VERIFY(!editor);
}

TEST_F(ContainerControllerTest, TheInspectorShowsTheNodesPanelAndRunTakesWhatItKeeps)
{
    // The registry is static and so outlives this test; the empty factory registered at the end
    // takes the panel out again.
    PanelRegistry::registerPanel(NodeType::Hash, [] { return std::make_unique<KeptBackPanel>(); });
    KeptBackPanel::made = 0;
    int edits = 0;
    // Counts edits as the window passes them on, so it covers the whole path from the panel's
    // field up to the window.
    QObject::connect(window.get(), &MainWindowController::documentEdited, [&edits] { ++edits; });
    TabContainerController *tabs = container().tabContainer();
    // Starts on another pane, so that the Inspector coming forward below is a real change.
    tabs->switchTo(TabPane::Output, false);

    tabs->inspect(source);
    EXPECT_EQ(tabs->currentPane(), TabPane::Inspector);
    // dynamic_cast, because KeptBackPanel has no Q_OBJECT macro, which qobject_cast requires.
    auto *panel = dynamic_cast<KeptBackPanel *>(tabs->currentPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->field->text(), QStringLiteral("hello"));
    // The node shown already keeps its panel.
    tabs->inspect(source);
    EXPECT_EQ(tabs->currentPanel(), panel);
    EXPECT_EQ(KeptBackPanel::made, 1);

    // Selecting first makes the typing replace "hello". Appended text would leave the old word in
    // the output and break the last check on it.
    panel->field->selectAll();
    QTest::keyClicks(panel->field, QStringLiteral("typed body"));
    EXPECT_GT(edits, 0);
    // The typed text is still in the panel alone. The run below prints it, which shows that
    // starting a run commits the panel first.
    EXPECT_EQ(source->text, QStringLiteral("hello"));
    window->action(QStringLiteral("runButton"))->trigger();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(output().contains(QStringLiteral("typed body")));
    EXPECT_FALSE(output().contains(QStringLiteral("hello")));

    // No single node: the canvas panel, and the next selection makes a new panel.
    tabs->inspect(QList<Selectable *>{}, false);
    EXPECT_EQ(tabs->currentPanel(), nullptr);
    tabs->inspect(source);
    // The first panel was dropped with the selection, not kept for reuse, so the same node now
    // costs a second construction.
    EXPECT_EQ(KeptBackPanel::made, 2);
    PanelRegistry::registerPanel(NodeType::Hash, {});
}

TEST_F(ContainerControllerTest, TheCanvasSelectionChoosesThePanelAndRunSelectionRunsIt)
{
    PanelRegistry::registerPanel(NodeType::Hash, [] { return std::make_unique<KeptBackPanel>(); });
    MainController *canvas = container().mainController();
    const auto click = [canvas](const QPointF &point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, modifiers,
                          canvas->scroller()->mapFromScene(point));
    };
    TabContainerController *tabs = container().tabContainer();
    EXPECT_FALSE(enabled("runSelectionMenuItem"));

    click(canvas->canvas()->nodeView(QStringLiteral("source"))->frame().center());
    QTRY_VERIFY(dynamic_cast<KeptBackPanel *>(tabs->currentPanel()));
    EXPECT_TRUE(enabled("runSelectionMenuItem"));
    // Two nodes: no node panel.
    click(canvas->canvas()->nodeView(QStringLiteral("out"))->frame().center(), Qt::ControlModifier);
    QTRY_VERIFY(!tabs->currentPanel());

    // Both nodes are selected at this point, so the run reaches the Print node and the source's
    // initial text "hello" appears in the output.
    window->action(QStringLiteral("runSelectionMenuItem"))->trigger();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(output().contains(QStringLiteral("hello")));
    PanelRegistry::registerPanel(NodeType::Hash, {});
}

TEST_F(ContainerControllerTest, WithoutASingleNodeTheInspectorShowsTheCanvasPanel)
{
    UlvoDocument document;
    window->setDocument(&document);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    int edits = 0;
    QObject::connect(window.get(), &MainWindowController::documentEdited, [&edits] { ++edits; });
    MainController *canvas = container().mainController();
    QWidget *viewport = canvas->scroller()->viewport();
    const auto at = [canvas](const QPointF &point) {
        return canvas->scroller()->mapFromScene(point);
    };
    const auto centreOf = [canvas](const char *id) {
        return canvas->canvas()->nodeView(QString::fromLatin1(id))->frame().center();
    };
    const auto click = [&](const QPointF &point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at(point));
    };
    SettingsContainerController *inspector =
        container().tabContainer()->settingsContainerController();
    // Asked afresh each time: it gives null while a node's panel is in front, so it serves both as
    // a test of what is shown and as access to it.
    const auto canvasPanel = [inspector] {
        return qobject_cast<CanvasSettingsController *>(inspector->currentController());
    };

    // A new window: nothing selected, the canvas panel with its selection buttons off.
    ASSERT_TRUE(canvasPanel());
    EXPECT_TRUE(canvasPanel()->isVisible());
    EXPECT_FALSE(canvasPanel()->disableButton()->isEnabled());
    EXPECT_TRUE(canvasPanel()->projectSettingsButton()->isEnabled());
    grabToScreens(window.get(), QStringLiteral("app-inspector-canvas-panel"));

    // One node, then a second one added with Shift: the node's panel, then the canvas panel,
    // which acts on both.
    click(centreOf("source"));
    QTRY_VERIFY(container().tabContainer()->currentPanel());
    click(centreOf("out"), Qt::ShiftModifier);
    QTRY_VERIFY(canvasPanel());
    ASSERT_TRUE(canvasPanel()->disableButton()->isEnabled());
    QTest::mouseClick(canvasPanel()->disableButton(), Qt::LeftButton);
    EXPECT_FALSE(source->enabled());
    EXPECT_FALSE(out->enabled());
    EXPECT_GT(edits, 0) << "the flags are saved with the document";
    EXPECT_TRUE(canvas->isAncestorOf(QApplication::focusWidget()))
        << "the canvas keeps the keys after a click on the panel";
    grabToScreens(window.get(), QStringLiteral("app-inspector-canvas-panel-two-nodes"));

    // A rubber band around both: the panel stays and enables them again.
    CanvasSettingsController *panel = canvasPanel();
    // Starts above and to the left of both nodes, on empty canvas, so the drag draws a band and
    // does not move a node. The step halfway gives the canvas a real drag and not one jump.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at({20, 20}));
    QTest::mouseMove(viewport, at({300, 100}));
    QTest::mouseMove(viewport, at({700, 200}));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at({700, 200}));
    QTRY_VERIFY(canvas->selectables().size() >= 2);
    EXPECT_EQ(canvasPanel(), panel);
    QTest::mouseClick(panel->enableButton(), Qt::LeftButton);
    EXPECT_TRUE(source->enabled());
    EXPECT_TRUE(out->enabled());

    // Empty canvas: nothing to act on. One node shows its panel, and empty canvas brings the
    // canvas panel back.
    click({200, 400});
    EXPECT_EQ(canvasPanel(), panel);
    EXPECT_FALSE(panel->enableButton()->isEnabled());
    click(centreOf("out"));
    QTRY_VERIFY(container().tabContainer()->currentPanel());
    click({200, 400});
    // Fetched again and not compared with `panel`, since showing the node's panel in between may
    // have replaced the canvas panel.
    QTRY_VERIFY(canvasPanel());
    EXPECT_FALSE(canvasPanel()->enableButton()->isEnabled());

    // Its sheet buttons open the Project menu's sheets.
    struct Row
    {
        const char *button;
        // A pointer to the getter and not to the button, so that each row finds the button on the
        // panel that is current when the row runs.
        QPushButton *(CanvasSettingsController::*find)() const;
        std::function<QDialog *()> sheet;
    };
    const Row rows[] = {
        {"Project Settings", &CanvasSettingsController::projectSettingsButton,
         [this] { return window->findChild<ProjectSettingsSplitController *>(); }},
        {"Environment Variables", &CanvasSettingsController::environmentVariablesButton,
         [this] { return window->findChild<ProjectConfigController *>(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.button);
        QPushButton *button = (canvasPanel()->*row.find)();
        EXPECT_EQ(button->text(), QString::fromLatin1(row.button));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(row.sheet() && row.sheet()->isVisible());
        row.sheet()->reject();
        QTRY_VERIFY(!row.sheet() || !row.sheet()->isVisible());
        delete row.sheet();
    }
}

// The inspector dragged to its narrowest keeps the canvas panel's labels whole ("Selection" was
// cut to "Selectio" beside its two buttons).
TEST_F(ContainerControllerTest, TheCanvasPanelKeepsItsLabelsWholeInTheNarrowestInspector)
{
    QWidget *inspector = container().tabContainer();
    // In a QSplitter, handle 1 is the one between the first and second widgets; dragging it to the
    // right narrows the inspector.
    QSplitterHandle *handle = container().handle(1);
    const QPoint grip = handle->rect().center();
    const int narrowest = inspector->minimumWidth();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The distance is the width to be lost. With an inspector 400 wide and a minimum of 300, the
    // moves are offset by 50 and then by 100 from the grip.
    QTest::mouseMove(handle, grip + QPoint((inspector->width() - narrowest) / 2, 0));
    QTest::mouseMove(handle, grip + QPoint(inspector->width() - narrowest, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {},
                        grip + QPoint(inspector->width() - narrowest, 0));
    QTRY_COMPARE(inspector->width(), narrowest);

    auto *panel = qobject_cast<CanvasSettingsController *>(
        container().tabContainer()->settingsContainerController()->currentController());
    ASSERT_TRUE(panel && panel->isVisible());
    // The panel takes its new width when the layout has run, which may be after the splitter has
    // moved; the labels are measured after that.
    QTRY_VERIFY(panel->width() <= narrowest);
    const QList<QLabel *> labels = panel->findChildren<QLabel *>();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel *label : labels)
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    // The buttons beside "Selection" still show their whole titles.
    for (QPushButton *button : {panel->enableButton(), panel->disableButton()})
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->text().toStdString();
    grabToScreens(window.get(), QStringLiteral("app-inspector-canvas-panel-narrowest"));
}

TEST_F(ContainerControllerTest, ThePaneSelectorFollowsTheInspectorComingForward)
{
    TabContainerController *tabs = container().tabContainer();
    // The touch bar's segment number follows the panes: in this test 0 goes with the Inspector and
    // 2 with the documentation.
    const auto selected = [this] { return window->touchBar().selectedPaneSegment(); };
    tabs->switchTo(TabPane::Documentation, false);
    QTRY_COMPARE(selected(), 2);
    // Item 0 is the Inspector's tab. Its rectangle is copied here, and its centre is where the
    // click goes.
    const QRectF inspectTab = *tabs->tabControl()->items()[0].rect;
    QTest::mouseClick(tabs->tabControl(), Qt::LeftButton, {}, inspectTab.center().toPoint());
    EXPECT_EQ(selected(), 0);

    // A node clicked while the Doc pane shows brings its panel forward, and the selector with it.
    tabs->switchTo(TabPane::Documentation, false);
    QTRY_COMPARE(selected(), 2);
    MainController *canvas = container().mainController();
    QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, {},
                      canvas->scroller()->mapFromScene(
                          canvas->canvas()->nodeView(QStringLiteral("source"))->frame().center()));
    EXPECT_EQ(tabs->currentPane(), TabPane::Inspector);
    EXPECT_EQ(selected(), 0);
}

// The window's Edit menu offers the canvas's selection commands, chosen with the mouse.
TEST_F(ContainerControllerTest, TheEditMenuTogglesInvertsAndKeepsTheCanvasSelection)
{
    using Command = MainController::Command;
    MainController *canvas = container().mainController();
    QMenu *edit = nullptr;
    // Finds the menu by its content, the canvas's own Select All action, and not by its title, so
    // the test does not depend on the wording.
    for (QAction *title : window->menuBar()->actions()) {
        if (title->menu() && title->menu()->actions().contains(canvas->action(Command::SelectAll)))
            edit = title->menu();
    }
    ASSERT_TRUE(edit);
    // Picks a command as a user would: opens the menu from the bar, clicks the item where it is
    // drawn and waits for the menu to close. The wait matters, because the next call opens the
    // same menu again.
    const auto choose = [&](Command command) {
        QTest::mouseClick(window->menuBar(), Qt::LeftButton, {},
                          window->menuBar()->actionGeometry(edit->menuAction()).center());
        QTRY_VERIFY(edit->isVisible());
        QAction *item = canvas->action(command);
        ASSERT_TRUE(edit->actions().contains(item)) << item->text().toStdString();
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item).center());
        QTRY_VERIFY(!edit->isVisible());
    };
    NodeView *sourceView = canvas->canvas()->nodeView(QStringLiteral("source"));
    NodeView *outView = canvas->canvas()->nodeView(QStringLiteral("out"));
    QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, {},
                      canvas->scroller()->mapFromScene(sourceView->frame().center()));
    ASSERT_EQ(canvas->canvas()->selected(), QList<Selectable *>{sourceView});

    // With source selected, inverting leaves exactly the Print node selected; the connection
    // between the two is not taken in.
    choose(Command::InvertSelection);
    EXPECT_EQ(canvas->canvas()->selected(), QList<Selectable *>{outView});
    // Despite its name, this command flips the enabled flag of the selected nodes. Only "out" is
    // selected, so it is switched off and "source" stays enabled.
    choose(Command::ToggleSelection);
    EXPECT_FALSE(out->enabled());
    EXPECT_TRUE(source->enabled());
    EXPECT_FALSE(canvas->canvas()->stickySelection());
    choose(Command::ToggleStickySelection);
    EXPECT_TRUE(canvas->canvas()->stickySelection());
    // Opened by hand and not through choose(), which would click the item and switch the sticky
    // selection off again before its check mark could be read.
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {},
                      window->menuBar()->actionGeometry(edit->menuAction()).center());
    QTRY_VERIFY(edit->isVisible());
    EXPECT_TRUE(canvas->action(Command::ToggleStickySelection)->isChecked());
    grabToScreens(edit, QStringLiteral("edit-menu-selection"));
    edit->close();
}

} // namespace
} // namespace ulvo::test
