// The WebSocket node as the application runs it: the document window's run pauses for the
// session window the live family registered, and each way of ending the session resumes the run
// once.
#include "tests/support/QtTry.h"

#include "../LiveTestSupport.h"
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/WebSocketSession.h"
#include "nodes/live/ui/WebSocketSplitController.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/OutNode.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/TextViewOutputController.h"
#include "tests/support/NodePorts.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/SameFrame.h"
#include "tests/support/SeparateSessionWindows.h"

#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Builds Request, WebSocket and Out in a real document window, with the request pointed at a local
// server process. `window` is declared last and so is destroyed first, while the project, the undo
// stack and the server it works with still exist.
class WebSocketShellTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerNodeFamilies(); }

    void SetUp() override
    {
        // A port of 0 means that the server did not come up; its error output then explains the
        // failure.
        ASSERT_GT(server.port(), 0) << server.errors().toStdString();
        auto request = Node::make<RequestNode>();
        RequestPropertyWrapper wrapper = request->requestProperty()->value();
        wrapper.url = server.url(QStringLiteral("ws"), QStringLiteral("/echo")).toString();
        request->requestProperty()->setValue(wrapper);
        auto webSocket = Node::make<WebSocketNode>();
        WebSocketNodePropertyWrapper settings = webSocket->webSocketProperty()->value();
        // `exit` writes "end" each time it is called as the session ends.
        settings.exitCondition.body = QStringLiteral(
            "function exit(m, f) { if (f) out('end'); else out(m + ';'); return false; }");
        settings.options->setString(QStringLiteral("0"), WebSocketOptions::throttleSeconds);
        webSocket->webSocketProperty()->setValue(settings);
        auto out = Node::make<OutNode>();
        // The three pointers have different types, so each is converted to the base type to form
        // one initializer list.
        for (const auto &node : {std::shared_ptr<Node>(request), std::shared_ptr<Node>(webSocket),
                                 std::shared_ptr<Node>(out)})
            project->insert(node);
        project->appendLink(Link::make(portOf(*request, PortType::Request, PortDirection::output),
                                       portOf(*webSocket, PortType::Request, PortDirection::input))
                                .value());
        project->appendLink(Link::make(portOf(*webSocket, PortType::Payload, PortDirection::output),
                                       portOf(*out, PortType::AnyValue, PortDirection::input))
                                .value());
        // The window is created once the graph is complete, so it opens on the finished project.
        window = std::make_unique<MainWindowController>(project, &undoStack);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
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
    // Runs until the session window has connected and seen one echo.
    WebSocketSplitController *startSession()
    {
        // The steps depend on each other: the window must exist before its controller can be
        // found, and the session must be connected before a payload is sent. Each wait has its own
        // limit of 20 seconds, and null tells the caller that one of them failed.
        container().runProject();
        if (!QTest::qWaitFor([&] { return container().sessionWindow() != nullptr; }, 20000))
            return nullptr;
        auto *session = container().sessionWindow()->findChild<WebSocketSplitController *>();
        if (!session || !QTest::qWaitFor([&] { return session->session()->isConnected(); }, 20000))
            return nullptr;
        session->session()->sendPayload(
            Document(DocumentLang::Text, QStringLiteral("hi"), StringEncoding::utf8));
        // The exit script turns the echoed "hi" into "hi;". An exact match also shows that a
        // session begins with empty output, even in a second run of the same window.
        if (!QTest::qWaitFor([&] { return session->session()->output() == "hi;"; }, 20000))
            return nullptr;
        return session;
    }

    PeerProcess server{QStringLiteral("ws_test_server.py")};
    std::shared_ptr<Project> project = std::make_shared<Project>();
    QUndoStack undoStack;
    std::unique_ptr<MainWindowController> window;
};

} // namespace

TEST_F(WebSocketShellTest, ExitNowAndClosingTheWindowEndTheNodeWithItsOutput)
{
    // Both endings run in the same document window, so the second pass also checks that a new run
    // can start after a finished session.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "window closed" : "Ctrl+E");
        WebSocketSplitController *session = startSession();
        ASSERT_TRUE(session);
        if (close)
            container().sessionWindow()->close();
        else
            QTest::keyClick(session, Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(!container().isRunning());
        QTRY_VERIFY(!container().sessionWindow());
        // Output may arrive after the run has ended, so the full text is awaited before its parts
        // are counted. "hi;" comes from the echo and "end" from the closing call of `exit`.
        QTRY_VERIFY(output().contains(QStringLiteral("hi;end")));
        // A second closing call would write "end" again. On the second pass the count also shows
        // that the first run's output is gone.
        EXPECT_EQ(output().count(QStringLiteral("end")), 1) << output().toStdString();
    }
}

TEST_F(WebSocketShellTest, StopEndsTheSessionOnce)
{
    ASSERT_TRUE(startSession());
    // While the run is paused for the session, the document window's status names what it is
    // waiting for.
    EXPECT_EQ(window->statusView()->contentView()->statusText()->text(),
              QStringLiteral("WebSocket: waiting for exit condition ..."));
    container().cancelRun();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(!container().sessionWindow());
    // Stop again once the run is over changes nothing.
    container().cancelRun();
    EXPECT_FALSE(container().isRunning());
}

// A session in a window of its own opens where the user left the last one: closed by the user,
// or still open as its document window closed.
TEST_F(WebSocketShellTest, ASeparateSessionWindowReopensWhereItWasLeft)
{
    // A frame kept from an earlier run would decide where the first session opens, so it is
    // dropped first.
    QSettings().remove(QStringLiteral("socketNode_windowFrame"));
    // Stays in force until the test ends, so all three sessions open as windows of their own.
    const SeparateSessionWindows separate;
    ASSERT_TRUE(startSession());
    QWidget *shown = container().sessionWindow();
    EXPECT_EQ(shown->windowModality(), Qt::NonModal);
    // Both position and size are changed, so restoring only one of them would be noticed.
    const QRect closedAt = shown->geometry().translated(37, 23).adjusted(0, 0, 50, 40);
    shown->setGeometry(closedAt);
    // The window system may apply a new geometry late. Closing before it holds could store the old
    // frame.
    QTRY_COMPARE(shown->geometry(), closedAt);
    shown->close();
    QTRY_VERIFY(!container().isRunning());

    ASSERT_TRUE(startSession());
    shown = container().sessionWindow();
    EXPECT_TRUE(sameFrame(shown->geometry(), closedAt));
    // Compared with the first opening this is 17 right, 38 down, 20 wider and 50 higher, so it
    // matches neither that frame nor `closedAt`, and a stale one would show.
    const QRect leftAt = closedAt.translated(-20, 15).adjusted(0, 0, -30, 10);
    shown->setGeometry(leftAt);
    QTRY_COMPARE(shown->geometry(), leftAt);
    // Destroys the document window while its session is still open, the second way of leaving one.
    // `shown` must not be used after this.
    window.reset();

    // The project and undo stack belong to the fixture, so a new window can take them up again.
    window = std::make_unique<MainWindowController>(project, &undoStack);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(startSession());
    EXPECT_TRUE(sameFrame(container().sessionWindow()->geometry(), leftAt));
    container().sessionWindow()->close();
    QTRY_VERIFY(!container().isRunning());
}
