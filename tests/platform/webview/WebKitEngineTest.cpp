#include "platform/webview/WebEngine.h"
#include "tests/platform/webview/EngineEvents.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace ulvo::webview;
using ulvo::test::EngineEvents;
using ulvo::test::TestHttpServer;

namespace {

class WebKitEngineTest : public ::testing::Test
{
protected:
    std::unique_ptr<WebEngine> make(const WebEngineOptions &options = {})
    {
        QString error;
        auto engine = createWebEngine(options, &error);
        EXPECT_TRUE(engine) << error.toStdString();
        return engine;
    }

    static QString str(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

    TestHttpServer server;
};

TEST_F(WebKitEngineTest, ARedirectIsReportedBetweenTheRequestsOfBothAddresses)
{
    ASSERT_TRUE(server.isRunning());
    auto engine = make();
    ASSERT_TRUE(engine);
    EngineEvents events(engine.get());
    const QUrl target = server.url("/bytes?n=3&type=text/plain");
    const QUrl start = server.url("/redirect?to=" + QUrl::toPercentEncoding(str(target)));
    engine->load(start, {});
    QTRY_VERIFY(events.contains("finished") || !events.failures.isEmpty());
    EXPECT_EQ(
        events.withoutHistory(),
        (QStringList{"request GET " + str(start) + " main", "started",
                     "request GET " + str(target) + " main", "redirect " + str(target),
                     "response 200 text/plain " + str(target), "text " + str(target), "finished"}))
        << events.lines.join('\n').toStdString();
}

} // namespace
