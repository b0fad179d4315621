// Browser sessions after a WebSocket session that ran before the process showed its first web
// page, and after one that ran once pages had been shown: each loads its page.
#include "tests/support/QtTry.h"

#include "../../LiveTestSupport.h"
#include "graph/Project.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/ui/WebSocketSplitController.h"
#include "records/UlvoRequest.h"
#include "tests/nodes/live/ui/browser/SessionWindowBench.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A WebSocket session window over a peer that sends messages at once, ended by the first.
void runWebSocketSession(const PeerProcess &peer)
{
    SessionStart start;
    start.isWebSocket = true;
    start.node = Node::make<WebSocketNode>();
    start.project = std::make_shared<Project>();
    start.exitCondition = QStringLiteral("function exit(message, final) { return true; }");
    start.request = std::make_shared<UlvoRequest>(peer.url(QStringLiteral("ws"), "/burst"),
                                                  QvHttpMethod::Get, nullptr, QList<Header>{});
    int results = 0;
    WebSocketSplitController window(start, [&results](NodeResult) { ++results; });
    window.resize(900, 640);
    window.show();
    QTRY_COMPARE(results, 1);
}

// A Browser session of a page whose text says "finished", ended by the exit condition there.
void runBrowserSession(const PeerProcess &pages)
{
    SessionWindowBench session(
        pages.url(QStringLiteral("http"), QStringLiteral("/done")),
        QStringLiteral("function exit(m, u, s, body) { return body.indexOf('finished') >= 0; }"));
    ASSERT_TRUE(session.open());
    QTRY_COMPARE(session.results.size(), 1);
    EXPECT_EQ(session.results.first().status, TriggerStatus::Ok) << session.console().toStdString();
}

} // namespace

TEST(LiveSessionOrder, BrowserSessionsLoadAfterWebSocketSessionsInEitherOrder)
{
    PeerProcess sockets(QStringLiteral("ws_test_server.py"));
    ASSERT_GT(sockets.port(), 0) << sockets.errors().toStdString();
    PeerProcess pages(QStringLiteral("ui/browser/browser_pages.py"));
    ASSERT_GT(pages.port(), 0) << pages.errors().toStdString();
    // The first round's WebSocket session runs before any web page of this process, the second
    // one's after the first round's page.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        runWebSocketSession(sockets);
        runBrowserSession(pages);
    }
}
