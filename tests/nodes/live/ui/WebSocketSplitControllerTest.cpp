/*
 * Runs a Request, WebSocket and Out project against a local echo server, with a small bench in the
 * place of the document window. When the run asks for a session window the bench opens one, and
 * the runner stays paused until that window's callback hands back a result; the bench then resumes
 * the runner and collects what the run prints. The bench's window and runner refer to each other
 * through that callback, so they are taken down in a fixed order. The console widget is also
 * tested alone, for its error colour and its line limit.
 */
#include "tests/support/QtTry.h"

#include "../LiveTestSupport.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunSession.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/WebSocketSession.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/WebSocketSplitController.h"
#include "nodes/live/ui/WebSocketStatusView.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/OutNode.h"
#include "records/DocumentPayload.h"
#include "tests/support/NodePorts.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Request -> WebSocket -> Out, run by a real runner whose session windows this bench opens.
struct RunBench
{
    // The nodes are already in the project when this body runs, because their member initializers
    // insert them. The signals are connected here, before start(), so no request or message of the
    // run can be missed.
    explicit RunBench(const QUrl &url)
    {
        RequestPropertyWrapper request = requestNode->requestProperty()->value();
        request.url = url.toString();
        requestNode->requestProperty()->setValue(request);
        WebSocketNodePropertyWrapper settings = webSocket->webSocketProperty()->value();
        // `seen` lies outside the function and keeps its contents between calls. Each message is
        // added with `f` false, and the closing call with `f` true writes the list, so a single
        // "hello" becomes ["hello"].
        settings.exitCondition.body =
            QStringLiteral("var seen = [];\n"
                           "function exit(m, f) {\n"
                           "  if (f) { out(JSON.stringify(seen)); return true; }\n"
                           "  seen.push(m); console.log('got ' + m);\n"
                           "  return false;\n"
                           "}");
        // With the stored value 2 the result is a JSON document, which the test checks on the
        // printed payload.
        settings.options->setString(QStringLiteral("2"), WebSocketOptions::outputFormat);
        settings.options->setString(QStringLiteral("0"), WebSocketOptions::throttleSeconds);
        webSocket->webSocketProperty()->setValue(settings);
        project->appendLink(
            Link::make(portOf(*requestNode, PortType::Request, PortDirection::output),
                       portOf(*webSocket, PortType::Request, PortDirection::input))
                .value());
        project->appendLink(Link::make(portOf(*webSocket, PortType::Payload, PortDirection::output),
                                       portOf(*out, PortType::AnyValue, PortDirection::input))
                                .value());

        QObject::connect(&session, &RunSession::sessionWindowRequested,
                         [this](const SessionStart &start) {
                             window = new WebSocketSplitController(
                                 start, [this, node = start.node](NodeResult result) {
                                     // Counted before resuming, so a session that reports its end
                                     // twice shows up as 2.
                                     ++resumed;
                                     runner->resume(node, std::move(result));
                                 });
                             window->resize(900, 640);
                             window->show();
                         });
        QObject::connect(&session, &RunSession::messagePrinted,
                         [this](const std::shared_ptr<const PayloadType> &payload) {
                             // Payloads of other kinds are passed over; `printed` holds documents
                             // only.
                             if (auto document =
                                     std::dynamic_pointer_cast<const DocumentPayload>(payload))
                                 printed.append(document->data());
                         });
        QObject::connect(&session, &RunSession::runDidFinish, [this] { finished = true; });
    }
    ~RunBench()
    {
        // The window goes first because its callback uses this bench and the runner. The pointer
        // is null if no window was opened or it is already gone, and deleting null does nothing.
        delete window;
        // There is no runner if start() was never called.
        if (runner)
            runner->close();
    }

    void start()
    {
        runner = std::make_shared<ProjectRunner>(project, session.delegate());
        runner->start();
    }
    // Valid only once the run has asked for its window; the test waits for that first.
    QString console() const { return window->consoleController()->text(); }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    // These initializers call addTo, which uses `project`, so `project` has to stay declared above
    // the nodes.
    std::shared_ptr<RequestNode> requestNode = addTo(Node::make<RequestNode>());
    std::shared_ptr<WebSocketNode> webSocket = addTo(Node::make<WebSocketNode>());
    std::shared_ptr<OutNode> out = addTo(Node::make<OutNode>());
    RunSession session;
    std::shared_ptr<ProjectRunner> runner;
    QPointer<WebSocketSplitController> window;
    QList<Document> printed;
    int resumed = 0;
    bool finished = false;

private:
    template <typename Kind> std::shared_ptr<Kind> addTo(std::shared_ptr<Kind> node)
    {
        project->insert(node);
        return node;
    }
};

} // namespace

TEST(WebSocketSplitControllerTest, ARunTalksToAnEchoThroughTheSessionWindow)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    RunBench bench(server.url(QStringLiteral("ws"), QStringLiteral("/echo")));
    bench.start();
    QTRY_VERIFY(bench.window);
    // Connecting takes time, so the label is awaited; the state view next to it must then agree.
    QTRY_COMPARE(bench.window->connectionStateLabel()->text(), QStringLiteral("Connected"));
    EXPECT_EQ(bench.window->connectionStateView()->state(),
              WebSocketStatusView::WebSocketState::connected);
    // The comparison stops before the port, which is known only once the server runs.
    EXPECT_TRUE(bench.console().startsWith(QStringLiteral("Waiting for exit condition ...\n"
                                                          "Connecting to: ws://127.0.0.1:")));

    EditorView *payload = bench.window->payloadController()->textView();
    payload->setFocus();
    QTest::keyClicks(payload, QStringLiteral("hello"));
    QTest::keyClick(payload, Qt::Key_R, Qt::ControlModifier);
    // This line is written by the exit script itself, so it proves that the echo came back and
    // reached `exit`.
    QTRY_VERIFY(bench.console().contains(QStringLiteral("got hello")));
    EXPECT_TRUE(bench.console().contains(QStringLiteral("↑ Payload sent\n↓ Received text")));
    // The run waits for the session.
    EXPECT_TRUE(bench.runner->isPaused());
    grabToScreens(bench.window, QStringLiteral("websocket-session-window"));

    QTest::keyClick(payload, Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(bench.finished);
    EXPECT_EQ(bench.resumed, 1);
    // Out prints one document, the list written by the closing call.
    ASSERT_EQ(bench.printed.size(), 1);
    EXPECT_EQ(bench.printed.first().language, DocumentLang::JSON);
    EXPECT_EQ(bench.printed.first().body, QStringLiteral("[\"hello\"]"));

    // The window's buttons do nothing more once the session has ended.
    QTest::mouseClick(bench.window->exitButton(), Qt::LeftButton);
    QTest::mouseClick(bench.window->sendButton(), Qt::LeftButton);
    EXPECT_EQ(bench.resumed, 1);
    EXPECT_FALSE(bench.console().endsWith(QStringLiteral("↑ Payload sent")));
}

TEST(WebSocketSplitControllerTest, ErrorLinesStayRedAndTheConsoleIsBounded)
{
    BrowserConsoleController console;
    console.resize(600, 300);
    console.show();
    console.appendError(QStringLiteral("* Error: Couldn't upgrade the connection (404)"));
    console.append(QStringLiteral("* Websocket disconnected: bye with code: 1001"));
    // Blocks are numbered from 0, so the first appended line is expected in the second block.
    const QTextBlock error = console.consoleView()->document()->findBlockByNumber(1);
    ASSERT_TRUE(error.isValid());
    EXPECT_EQ(error.text(), QStringLiteral("* Error: Couldn't upgrade the connection (404)"));
    EXPECT_EQ(error.begin().fragment().charFormat().foreground().color(), QColor(0xff, 0x3b, 0x30));
    const QTextBlock plain = error.next();
    // The plain line follows an error directly and must not take over its colour.
    EXPECT_NE(plain.begin().fragment().charFormat().foreground().color(), QColor(0xff, 0x3b, 0x30));

    // Each call adds two lines, so the loop produces more than twice the limit.
    for (int i = 0; i < BrowserConsoleController::maxLines + 100; ++i)
        console.append(QStringLiteral("Received bytes:\n%1").arg(i));
    EXPECT_LE(console.consoleView()->document()->blockCount(), BrowserConsoleController::maxLines);
    // The limit drops old lines and keeps the newest: the loop's last number, maxLines + 99, must
    // still end the text.
    EXPECT_TRUE(
        console.text().endsWith(QStringLiteral("%1").arg(BrowserConsoleController::maxLines + 99)));
}
