// The session window against peers that send too much: one message of 15 MiB on one line or
// made of line breaks, and a stream that never ends. The window keeps answering, the console
// keeps to its bounds, and the session still ends at once when asked.
#include "tests/support/QtTry.h"

#include "../LiveTestSupport.h"
#include "graph/Project.h"
#include "graph/RunSession.h"
#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/WebSocketSession.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/WebSocketSplitController.h"
#include "records/UlvoRequest.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Upper limit for waits that depend on the server process; a wait ends as soon as its condition
// holds.
constexpr int waitMs = 60000;

// A session window of a WebSocket node with `script`, every message delivered (no throttle).
struct SessionWindow
{
    // Gathers node, project, request and script into one SessionStart and shows the window for it.
    // The result callback captures this, so the object must stay at its address for as long as the
    // window can call back.
    SessionWindow(const QUrl &url, const QString &script)
    {
        auto node = Node::make<WebSocketNode>();
        auto project = std::make_shared<Project>();
        project->insert(node);
        auto request =
            std::make_shared<UlvoRequest>(url, QvHttpMethod::Get, nullptr, QList<Header>{});
        auto options = std::make_shared<OptionHolder>();
        options->setString(QStringLiteral("0"), WebSocketOptions::throttleSeconds);
        request->setProperties(options);
        SessionStart start;
        start.isWebSocket = true;
        start.node = node;
        start.project = project;
        start.exitCondition = script;
        start.request = request;
        window = std::make_unique<WebSocketSplitController>(start, [this](NodeResult result) {
            // Counting the calls, rather than setting a flag, lets the tests notice a session that
            // hands over its result twice.
            ++resumed;
            messages = result.messages.size();
        });
        window->resize(900, 640);
        window->show();
    }

    BrowserConsoleController *console() const { return window->consoleController(); }
    QTextDocument *consoleDocument() const { return console()->consoleView()->document(); }

    std::unique_ptr<WebSocketSplitController> window;
    int resumed = 0;
    qsizetype messages = 0;
};

} // namespace

// Each case opens its own session window against the one server process, waits for the cut
// message, then ends the session and looks at the result.
TEST(WebSocketHostilePeerTest, AHugeMessageShowsAsASummaryInTheConsole)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    // While f is false the script logs the whole message, writes its length and returns true; when
    // f is true it does nothing and returns false. Logging the message whole leaves the cutting to
    // the console.
    const QString loggingEverything = QStringLiteral(
        "function exit(m, f) { if (!f) { console.log(m); out(m.length); } return !f; }");
    struct Case
    {
        const char *name;
        const char *path;
        QString script;
        QString lastLine;
    };
    // The default condition writes its own summary, 200 characters followed by a size in
    // characters, while a message logged whole is cut by the console, which counts bytes. Both
    // give 15728640 because the messages are ASCII. For a message of line breaks the last line
    // holds nothing but the note, since all that precedes it is breaks.
    const QList<Case> cases{
        {"one line, the default exit condition", "/huge/line", defaultWebSocketExitCondition(),
         QString(200, QLatin1Char('x')) + QStringLiteral("… (15728640 characters)")},
        {"line breaks, the default exit condition", "/huge/breaks", defaultWebSocketExitCondition(),
         QStringLiteral("… (15728640 characters)")},
        {"one line, logged whole", "/huge/line", loggingEverything,
         QString(BrowserConsoleController::maxAppendCharacters, QLatin1Char('x')) +
             QStringLiteral("… (15728640 bytes)")},
        {"line breaks, logged whole", "/huge/breaks", loggingEverything,
         QStringLiteral("… (15728640 bytes)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionWindow session(server.url(QStringLiteral("ws"), QString::fromLatin1(c.path)),
                              c.script);
        // The awaited text stops after the number, so it matches both the "characters" and the
        // "bytes" ending.
        QTRY_VERIFY_WITH_TIMEOUT(session.console()->text().contains(QStringLiteral("… (15728640")),
                                 waitMs);
        EXPECT_EQ(session.consoleDocument()->lastBlock().text(), c.lastLine);
        // Five blocks are allowed on top of one full append for the other lines the console
        // writes.
        EXPECT_LE(session.consoleDocument()->blockCount(),
                  5 + BrowserConsoleController::maxAppendLines);
        // The path is a plain char pointer; wrapping the literal makes this compare the text and
        // not two addresses.
        if (c.path == QLatin1String("/huge/line"))
            grabToScreens(session.window.get(), QStringLiteral("websocket-session-huge-message"));
        // The default condition goes on waiting; Exit Now ends it with what it wrote.
        session.window->finishSession();
        // The result may arrive after finishSession returns, hence the polling. The message count
        // is read only once the callback has set it.
        QTRY_COMPARE(session.resumed, 1);
        EXPECT_EQ(session.messages, 1);
    }
}

// Lets the stream run until the console starts dropping lines, then checks the bound and ends the
// session from the keyboard.
TEST(WebSocketHostilePeerTest, AnEndlessStreamKeepsTheConsoleBoundedAndExitNowEndsIt)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    SessionWindow session(server.url(QStringLiteral("ws"), QStringLiteral("/endless")),
                          defaultWebSocketExitCondition());
    // Two lines a message: the oldest lines have gone once the console is full.
    QTRY_VERIFY_WITH_TIMEOUT(
        !session.console()->text().startsWith(QStringLiteral("Waiting for exit condition")),
        waitMs);
    // The opening line goes only when room is needed, so by now the console is full and the count
    // is exactly the bound. Short lines get there by number of lines, not by characters.
    EXPECT_EQ(session.consoleDocument()->blockCount(), BrowserConsoleController::maxLines);
    grabToScreens(session.window.get(), QStringLiteral("websocket-session-endless-stream"));

    // The window still answers the keyboard.
    QTest::keyClick(session.window.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_COMPARE(session.resumed, 1);
    // The session's output is kept apart from the console text: the first messages are still there
    // although the console has dropped its oldest lines.
    EXPECT_TRUE(session.window->session()->output().startsWith(QStringLiteral("n1\nn2\n")));
}

// Pairs large messages with a slow condition so that they arrive faster than they are taken, and
// expects the console to say so.
TEST(WebSocketHostilePeerTest, AStreamFasterThanTheExitConditionIsDroppedNotHoarded)
{
    PeerProcess server(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(server.port(), 0) << server.errors().toStdString();
    // 64 KiB texts for a condition that takes 2 ms over each: the queue fills within a second.
    SessionWindow session(
        server.url(QStringLiteral("ws"), QStringLiteral("/endless/65536")),
        QStringLiteral("function exit(m, f) {\n"
                       "  var start = Date.now(); while (Date.now() - start < 2) {}\n"
                       "  return false;\n"
                       "}"));
    // At 2 ms a message the condition takes at most 500 a second, about 31 MiB of these texts. It
    // returns false each time, so the session goes on until finishSession is called below.
    QTRY_VERIFY_WITH_TIMEOUT(session.console()->text().contains(
                                 QStringLiteral("* Error: Messages come faster than the exit "
                                                "condition takes them")),
                             waitMs);
    session.window->finishSession();
    // Even with messages still streaming in, the request to finish must get through and deliver
    // one result.
    QTRY_COMPARE(session.resumed, 1);
}
