// The Browser node as the application runs it on a display: the document window's run pauses for
// the session window with the page, and each way of ending the session hands the node's result
// back once. Real clicks on the page go through the X server.
#include "tests/support/QtTry.h"

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/live/BrowserController.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/OutNode.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/PreviewController.h"
#include "output/viewer/TextViewOutputController.h"
#include "platform/webview/WebEngine.h"
#include "platform/webview/ui/WebEngineView.h"
#include "records/ClientOptions.h"
#include "tests/nodes/live/LiveTestSupport.h"
#include "tests/platform/webview/XServer.h"
#include "tests/support/NodePorts.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/SameFrame.h"
#include "tests/support/SeparateSessionWindows.h"
#include "tests/support/WaitTimeout.h"
#include "transfer/RunnerNodeProperty.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Request → Browser → Out in a document window, the Request pointing at browser_pages.py.
class BrowserDocumentWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerNodeFamilies(); }

    void SetUp() override
    {
        ASSERT_GT(pages.port(), 0) << pages.errors().toStdString();
        request = Node::make<RequestNode>();
        auto out = Node::make<OutNode>();
        request->setCanvasOrigin({40, 80});
        browser->setCanvasOrigin({40, 220});
        out->setCanvasOrigin({40, 360});
        for (const auto &node : {std::shared_ptr<Node>(request), std::shared_ptr<Node>(browser),
                                 std::shared_ptr<Node>(out)})
            project->insert(node);
        project->appendLink(Link::make(portOf(*request, PortType::Request, PortDirection::output),
                                       portOf(*browser, PortType::Request, PortDirection::input))
                                .value());
        project->appendLink(Link::make(portOf(*browser, PortType::Payload, PortDirection::output),
                                       portOf(*out, PortType::AnyValue, PortDirection::input))
                                .value());
        setExitCondition("function exit(m, u, s, body) { return body.indexOf('finished') >= 0; }");
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->resize(1100, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), waitTimeoutMs));
    }

    void setPath(const QString &path)
    {
        RequestPropertyWrapper wrapper = request->requestProperty()->value();
        wrapper.url = pages.url(QStringLiteral("http"), path).toString();
        request->requestProperty()->setValue(wrapper);
    }
    void setExitCondition(const QString &body)
    {
        BrowserPropertyWrapper settings = browser->browserProperty()->value();
        settings.exitCondition.body = body;
        browser->browserProperty()->setValue(settings);
    }

    ContainerController &container() { return *window->containerController(); }
    QString output()
    {
        return container()
            .tabContainer()
            ->outputController()
            ->textStorage()
            ->document()
            ->toPlainText();
    }
    QPoint pageCentre() const
    {
        auto *view = session->findChild<webview::WebEngineView *>();
        return view ? view->mapToGlobal(view->rect().center()) : QPoint();
    }
    bool hasBody(const QString &path)
    {
        if (!session)
            return false;
        const QUrl url = pages.url(QStringLiteral("http"), path);
        for (const BrowserResponse &event : session->browserController()->responses()) {
            if (event.type == BrowserResponseType::body && event.location == url)
                return true;
        }
        return false;
    }

    // Runs the document until its session window shows the page at `path`.
    ::testing::AssertionResult startSession(const QString &path)
    {
        setPath(path);
        container().runProject();
        if (!QTest::qWaitFor([&] { return container().sessionWindow() != nullptr; }, waitTimeoutMs))
            return ::testing::AssertionFailure()
                   << "no session window; output: " << output().toStdString();
        session = container().sessionWindow()->findChild<BrowserSplitController *>();
        if (!session)
            return ::testing::AssertionFailure() << "the session window holds no browser";
        if (!QTest::qWaitFor([&] { return hasBody(path); }, waitTimeoutMs))
            return ::testing::AssertionFailure()
                   << "the page did not load: "
                   << session->consoleController()->text().toStdString();
        if (!QTest::qWaitForWindowActive(container().sessionWindow(), waitTimeoutMs))
            return ::testing::AssertionFailure() << "the session window is not active";
        return ::testing::AssertionSuccess();
    }
    // Clicks the middle of the page, which is all one link to /done, as the X server delivers it.
    ::testing::AssertionResult followTheLink()
    {
        const QPoint centre = pageCentre();
        if (!clickOnScreen(centre.x(), centre.y()))
            return ::testing::AssertionFailure() << "no XTest";
        return ::testing::AssertionSuccess();
    }
    // The session window over the document window, as the X server shows them.
    void grabScreen(const QString &name)
    {
        const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        QRect area = window->frameGeometry();
        if (QWidget *session = container().sessionWindow())
            area = area.united(session->frameGeometry());
        EXPECT_TRUE(window->screen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(dir + "/" + name + ".png"));
    }
    void expectRunEnded()
    {
        QTRY_VERIFY(!container().isRunning());
        QTRY_VERIFY(!container().sessionWindow());
    }

    PeerProcess pages{QStringLiteral("ui/browser/browser_pages.py")};
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<RequestNode> request;
    std::shared_ptr<BrowserNode> browser = Node::make<BrowserNode>();
    QUndoStack undoStack;
    std::unique_ptr<MainWindowController> window;
    QPointer<BrowserSplitController> session;
};

} // namespace

TEST_F(BrowserDocumentWindowTest, TheExitConditionEndsTheRunThenExitNowEndsTheNext)
{
    ASSERT_TRUE(startSession("/start"));
    // The engine paints in its own time; nothing is asserted on the picture.
    QTest::qWait(300);
    grabScreen("BrowserDocumentWindow");
    ASSERT_TRUE(followTheLink());
    expectRunEnded();
    QTRY_VERIFY(output().contains("finished"));
    EXPECT_EQ(output().count("finished"), 1) << output().toStdString();
    // The output view paints in its own time; nothing is asserted on the picture.
    QTest::qWait(300);
    grabScreen("BrowserDocumentWindowResult");

    // The page's markup has its preview link, like any HTML block, and it shows the page.
    TextViewOutputController *viewer = container().tabContainer()->outputController();
    OutputTextView *view = viewer->textView();
    QTextCursor link = view->document()->find(QStringLiteral("\u2022 preview"));
    ASSERT_FALSE(link.isNull()) << output().toStdString();
    link.setPosition(link.selectionEnd() - 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(link).center());
    ASSERT_NE(viewer->previewController(), nullptr);
    ASSERT_NE(viewer->previewController()->engine(), nullptr);
    QSignalSpy texts(viewer->previewController()->engine(), &webview::WebEngine::pageTextPosted);
    QTRY_VERIFY(texts.size() == 1);
    EXPECT_TRUE(texts.at(0).at(1).toString().contains("finished"));
    QTest::qWait(300);
    grabScreen("BrowserDocumentWindowPreview");
    QTest::mouseClick(viewer->previewController()->exitButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->previewController(), nullptr);

    // A second run opens a session of its own; Ctrl+E ends it with the page it shows.
    ASSERT_TRUE(startSession("/start"));
    QTest::keyClick(session, Qt::Key_E, Qt::ControlModifier);
    expectRunEnded();
    QTRY_VERIFY(output().contains("follow me"));
    EXPECT_EQ(output().count("follow me"), 1) << output().toStdString();
    EXPECT_FALSE(output().contains("finished")) << output().toStdString();
}

TEST_F(BrowserDocumentWindowTest, BackAndForwardAfterFollowingALink)
{
    setExitCondition("function exit() { return false; }");
    ASSERT_TRUE(startSession("/start"));
    ASSERT_TRUE(followTheLink());
    QTRY_VERIFY(hasBody("/done"));
    const QUrl start = pages.url(QStringLiteral("http"), "/start");
    const QUrl done = pages.url(QStringLiteral("http"), "/done");
    QTRY_VERIFY(session->engine()->canGoBack());
    QTest::mouseClick(session->backButton(), Qt::LeftButton);
    QTRY_COMPARE(session->engine()->url(), start);
    QTRY_VERIFY(session->engine()->canGoForward());
    QTest::mouseClick(session->forwardButton(), Qt::LeftButton);
    QTRY_COMPARE(session->engine()->url(), done);
    QTRY_VERIFY(session->loadingIndicator()->isHidden());

    QTest::keyClick(session, Qt::Key_E, Qt::ControlModifier);
    expectRunEnded();
    QTRY_VERIFY(output().contains("finished"));
    EXPECT_EQ(output().count("finished"), 1) << output().toStdString();
}

TEST_F(BrowserDocumentWindowTest, ClosingTheWindowResumesTheRunAndStopEndsIt)
{
    ASSERT_TRUE(startSession("/start"));
    container().sessionWindow()->close();
    expectRunEnded();
    QTRY_VERIFY(output().contains("follow me"));
    EXPECT_EQ(output().count("follow me"), 1) << output().toStdString();

    ASSERT_TRUE(startSession("/start"));
    container().cancelRun();
    expectRunEnded();
    EXPECT_FALSE(session);
    // Stop again once the run is over changes nothing.
    container().cancelRun();
    EXPECT_FALSE(container().isRunning());
}

// A session in a window of its own opens where the user left the last one.
TEST_F(BrowserDocumentWindowTest, ASeparateSessionWindowReopensWhereItWasLeft)
{
    QSettings().remove(QStringLiteral("browserNode_windowFrame"));
    setExitCondition("function exit() { return false; }");
    const SeparateSessionWindows separate;
    ASSERT_TRUE(startSession("/start"));
    QWidget *shown = container().sessionWindow();
    EXPECT_EQ(shown->windowModality(), Qt::NonModal);
    const QRect closedAt = shown->geometry().translated(37, 23).adjusted(0, 0, 50, 40);
    shown->setGeometry(closedAt);
    QTRY_COMPARE(shown->geometry(), closedAt);
    shown->close();
    expectRunEnded();

    ASSERT_TRUE(startSession("/start"));
    EXPECT_TRUE(sameFrame(container().sessionWindow()->geometry(), closedAt));
    QTest::keyClick(session, Qt::Key_E, Qt::ControlModifier);
    expectRunEnded();
}

TEST_F(BrowserDocumentWindowTest, APageThatNeverAnswersTimesOut)
{
    BrowserPropertyWrapper settings = browser->browserProperty()->value();
    settings.runnerProperties->optionHolder()->setString("1", ClientOptions::timeout);
    browser->browserProperty()->setValue(settings);
    setPath("/silent");
    container().runProject();
    QTRY_VERIFY(container().sessionWindow());
    session = container().sessionWindow()->findChild<BrowserSplitController *>();
    ASSERT_TRUE(session);
    QTRY_VERIFY(session->consoleController()->text().contains("Timeout was reached"));
    QTRY_VERIFY(session->loadingIndicator()->isHidden());
    EXPECT_EQ(session->consoleController()->text().count("Timeout was reached"), 1);
    container().cancelRun();
    expectRunEnded();
}

namespace {

// Clicks the middle of a widget as the X server delivers a user's click.
::testing::AssertionResult clickWidget(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return ::testing::AssertionFailure() << "nothing to click";
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    if (!clickOnScreen(centre.x(), centre.y()))
        return ::testing::AssertionFailure() << "no XTest";
    return ::testing::AssertionSuccess();
}

} // namespace

// A sheet blocks the whole document window: its Stop cannot be clicked, so it shows disabled.
// Beside a session in a window of its own, a click on Stop ends the session as a stopped run.
TEST_F(BrowserDocumentWindowTest, StopIsOfferedWhereItCanBeClickedAndEndsTheRunAsStopped)
{
    QAction *stop = window->action(QStringLiteral("stopButton"));
    QAction *stopItem = window->action(QStringLiteral("projectStopMenuItem"));
    ASSERT_TRUE(stop && stopItem);

    setExitCondition("function exit() { return false; }");
    ASSERT_TRUE(startSession("/start"));
    EXPECT_EQ(container().sessionWindow()->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(stopItem->isEnabled());
    // The engine paints in its own time; nothing is asserted on the picture.
    QTest::qWait(300);
    grabScreen("BrowserDocumentWindowSheetStop");
    QTest::keyClick(session, Qt::Key_E, Qt::ControlModifier);
    expectRunEnded();
    EXPECT_FALSE(stop->isEnabled());

    const SeparateSessionWindows separate;
    ASSERT_TRUE(startSession("/start"));
    EXPECT_EQ(container().sessionWindow()->windowModality(), Qt::NonModal);
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(stopItem->isEnabled());
    // Out of the way of the document window's toolbar.
    container().sessionWindow()->move(window->frameGeometry().left() + 300,
                                      window->frameGeometry().top() + 300);
    QTRY_VERIFY(!container().sessionWindow()->geometry().intersects(
        QRect(window->toolBar()->mapToGlobal(QPoint()), window->toolBar()->size())));
    QTest::qWait(300);
    grabScreen("BrowserDocumentWindowSeparateSessionStop");
    ASSERT_TRUE(clickWidget(window->toolBar()->widgetForAction(stop)));
    expectRunEnded();
    EXPECT_FALSE(session);
    QTRY_VERIFY(output().contains("Stopped by user"));
    // The session ended with the page it showed.
    QTRY_VERIFY(output().contains("follow me"));
    EXPECT_TRUE(window->statusView()->contentView()->statusText()->text().startsWith("Stopped"))
        << window->statusView()->contentView()->statusText()->text().toStdString();
}

// File ▸ Quit in another window: the session's sheet closes on the way out, and the run it held
// ends as Stop ends it, not as if its exit condition had been met.
TEST_F(BrowserDocumentWindowTest, QuittingFromAnotherWindowStopsTheSessionsRun)
{
    setExitCondition("function exit() { return false; }");
    ASSERT_TRUE(startSession("/start"));
    AppDelegate delegate;
    MainWindowController *other = delegate.openUntitled()->window();
    other->resize(560, 240);
    other->move(window->frameGeometry().right() - 560, window->frameGeometry().bottom() + 10);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other, waitTimeoutMs));

    QMenu *file = other->fileMenu();
    const QRect fileTitle = other->menuBar()->actionGeometry(file->menuAction());
    const QPoint at = other->menuBar()->mapToGlobal(fileTitle.center());
    ASSERT_TRUE(clickOnScreen(at.x(), at.y()));
    QTRY_VERIFY(file->isVisible());
    QAction *quit = other->findChild<QAction *>(QStringLiteral("quitMenuItem"));
    ASSERT_TRUE(quit);
    const QPoint item = file->mapToGlobal(file->actionGeometry(quit).center());
    ASSERT_TRUE(clickOnScreen(item.x(), item.y()));

    expectRunEnded();
    EXPECT_FALSE(session);
    QTRY_VERIFY(output().contains("Stopped by user"));
    EXPECT_TRUE(window->statusView()->contentView()->statusText()->text().startsWith("Stopped"))
        << window->statusView()->contentView()->statusText()->text().toStdString();
    // The page the session showed still went to the output, as with Stop.
    QTRY_VERIFY(output().contains("follow me"));
    EXPECT_EQ(output().count("follow me"), 1) << output().toStdString();
}
