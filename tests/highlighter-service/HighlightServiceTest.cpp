#include "highlighter-service/HighlightService.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <mutex>

using namespace ulvo;

namespace {

qint64 runningOperations(HighlightService &service)
{
    qint64 count = -1;
    service.runningOperations([&count](qint64 n) { count = n; });
    return count;
}

TEST(HighlightService, CountsWaitingAndRunningRequestsAndRepliesToEach)
{
    HighlightService service;
    service.operationQueue().setMaxThreadCount(1);
    EXPECT_EQ(runningOperations(service), 0);

    std::mutex lock;
    std::map<QString, HighlightTokens> replies;
    QSemaphore done;
    for (const QString &text : {QStringLiteral("[1]"), QStringLiteral("\"s\"")}) {
        service.highlight(text, QStringLiteral("json"), [&, text](HighlightTokens tokens) {
            std::lock_guard guard(lock);
            replies[text] = std::move(tokens);
            done.release();
        });
    }
    // One request runs and one waits: making a virtual machine and loading the library takes far
    // longer than this call.
    EXPECT_EQ(runningOperations(service), 2);
    ASSERT_TRUE(done.tryAcquire(2, 60000));
    EXPECT_EQ(runningOperations(service), 0);
    EXPECT_EQ(replies[QStringLiteral("[1]")],
              (HighlightTokens{LHighlightToken(0, 1, QStringLiteral("punctuation")),
                               LHighlightToken(1, 1, QStringLiteral("number")),
                               LHighlightToken(2, 1, QStringLiteral("punctuation"))}));
    EXPECT_EQ(replies[QStringLiteral("\"s\"")],
              (HighlightTokens{LHighlightToken(0, 3, QStringLiteral("string"))}));
}

} // namespace
