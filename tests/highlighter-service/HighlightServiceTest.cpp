/*
 * Sends requests to a highlight service and checks the tokens, failures, frames and idle actions
 * that come back. Answers arrive through callbacks that write into a test's local variables and
 * then release a semaphore; the test thread acquires it, for at most 60 seconds, before it reads
 * what was written. Each test limits the service's queue to one thread before sending requests, so
 * that one request has to wait for another and later ones run where earlier ones ran. Time limits
 * of a few hundred milliseconds, set against a text that takes seconds, make timeouts predictable.
 */
#include "highlighter-service/HighlightService.h"
#include "highlighter-service/shared/HighlightFrame.h"
#include "highlighter-service/shared/UlvoJSContext.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <mutex>
#include <optional>

using namespace ulvo;

namespace {

// The callback writes to a local, so the count is right only if the service calls back before its
// own call returns. A callback not made by then shows as -1, which no test expects.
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
        // `text` is copied because the loop variable is gone by the time the reply comes; the
        // other captures outlive the wait below.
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
    // Read straight after the last reply, so a request has to leave the count before its callback
    // is called, not afterwards.
    EXPECT_EQ(runningOperations(service), 0);
    // Tokens give start, length and kind: "[" at 0, "1" at 1 and "]" at 2, one character each.
    EXPECT_EQ(replies[QStringLiteral("[1]")],
              (HighlightTokens{LHighlightToken(0, 1, QStringLiteral("punctuation")),
                               LHighlightToken(1, 1, QStringLiteral("number")),
                               LHighlightToken(2, 1, QStringLiteral("punctuation"))}));
    // The quotes belong to the token, hence a length of 3 for one letter.
    EXPECT_EQ(replies[QStringLiteral("\"s\"")],
              (HighlightTokens{LHighlightToken(0, 3, QStringLiteral("string"))}));
}

} // namespace

namespace {

// A token per character: seconds of work, where a small request takes milliseconds.
QString slowJson()
{
    return QStringLiteral("[") + QStringLiteral("1,").repeated(500000) + QStringLiteral("1]");
}

// What one request came to. `tokens` without a value means no reply, which differs from a reply
// with an empty list, as plain text gets.
struct Outcome
{
    std::optional<HighlightTokens> tokens;
    QString failure;
};

// Turns the callback form into a blocking call. The wait also keeps `outcome` and `done` alive for
// the callbacks, which hold them by reference.
Outcome highlightAndWait(HighlightService &service, const QString &text, const QString &language)
{
    Outcome outcome;
    QSemaphore done;
    service.highlight(
        text, language,
        [&](HighlightTokens tokens) {
            outcome.tokens = std::move(tokens);
            done.release();
        },
        [&](const QString &reason) {
            outcome.failure = reason;
            done.release();
        });
    // Not an ASSERT, since those can only return from void functions.
    EXPECT_TRUE(done.tryAcquire(1, 60000));
    return outcome;
}

TEST(HighlightService, ARequestPastTheTimeLimitFailsAndTheNextOneIsServed)
{
    HighlightService service(std::chrono::milliseconds(200));
    service.operationQueue().setMaxThreadCount(1);
    const Outcome stopped = highlightAndWait(service, slowJson(), QStringLiteral("json"));
    EXPECT_FALSE(stopped.tokens.has_value());
    EXPECT_TRUE(stopped.failure.contains(QStringLiteral("time limit")))
        << stopped.failure.toStdString();
    const Outcome served = highlightAndWait(service, QStringLiteral("[1]"), QStringLiteral("json"));
    ASSERT_TRUE(served.tokens.has_value()) << served.failure.toStdString();
    EXPECT_EQ(served.tokens->size(), 3u);
}

// The idle action runs once requests pause: not while one runs, however long, and not again
// until another one ran.
TEST(HighlightService, RunsTheIdleActionOnceRequestsPause)
{
    // The limit ends the slow request at about 600 ms, six times the idle delay of 100 ms, so an
    // idle action that ignored running work would fire in between.
    HighlightService service(std::chrono::milliseconds(600));
    std::atomic<int> actions = 0;
    QSemaphore acted;
    service.whenIdle(std::chrono::milliseconds(100), [&] {
        ++actions;
        acted.release();
    });
    ASSERT_TRUE(acted.tryAcquire(1, 60000)); // idle since it was made
    EXPECT_FALSE(acted.tryAcquire(1, 400));

    // A short request, and one that runs longer than `after` right behind it: both queued
    // before either runs.
    service.operationQueue().setMaxThreadCount(1);
    QSemaphore queued;
    // Holds the only thread until both requests are queued; otherwise the short one could finish
    // early and leave a pause before the slow one.
    service.operationQueue().start([&queued] { queued.acquire(); });
    std::atomic<int> actionsWhenAnswered = -1;
    QSemaphore answered;
    // Called for a reply or a failure alike, as only the moment the slow request ends matters
    // here.
    auto answer = [&] {
        actionsWhenAnswered = actions.load();
        answered.release();
    };
    service.highlight(QStringLiteral("[1]"), QStringLiteral("json"), [](HighlightTokens) {});
    service.highlight(
        slowJson(), QStringLiteral("json"), [&](HighlightTokens) { answer(); },
        [&](const QString &) { answer(); });
    queued.release();
    ASSERT_TRUE(answered.tryAcquire(1, 60000));
    // Still the first action alone: neither the end of the short request nor the long run set off
    // another.
    EXPECT_EQ(actionsWhenAnswered.load(), 1);
    ASSERT_TRUE(acted.tryAcquire(1, 60000));
    EXPECT_EQ(actions.load(), 2);
}

// Requests on one queue thread reuse the contexts they leave behind, language after language.
TEST(HighlightService, ReusedContextsAnswerLikeFreshOnes)
{
    const std::vector<std::pair<QString, QString>> requests = {
        {QStringLiteral("json"), QStringLiteral("{\"a\": [1, \"b\"]}")},
        {QStringLiteral("markdown"), QStringLiteral("# T\n\n*em* `code`\n")},
        {QStringLiteral("json"), QStringLiteral("[true, null]")},
        {QStringLiteral("html"), QStringLiteral("<p class=\"x\">t<script>var a;</script></p>")},
        {QStringLiteral("markdown"), QStringLiteral("- item **b**\n")},
        {QStringLiteral("text"), QStringLiteral("plain")},
    };
    HighlightService service;
    service.operationQueue().setMaxThreadCount(1);
    // In the second round even the first language meets contexts left by the others.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[language, text] : requests) {
            const Outcome outcome = highlightAndWait(service, text, language);
            ASSERT_TRUE(outcome.tokens.has_value()) << outcome.failure.toStdString();
            EXPECT_TRUE(*outcome.tokens == UlvoJSContext(language).highlightTokens(text, language))
                << language.toStdString();
        }
    }
}

// The listener's form answers with whole frames: the reply for the request's id, and an error
// frame where the other form calls its failure.
TEST(HighlightService, FramesAnswerEachRequestByItsId)
{
    HighlightService service(std::chrono::milliseconds(200));
    service.operationQueue().setMaxThreadCount(1);
    std::mutex lock;
    std::map<quint64, HighlightFrame> answers;
    QSemaphore done;
    const std::vector<std::pair<QString, QString>> requests = {
        {QStringLiteral("json"), QStringLiteral("[1]")},
        {QStringLiteral("json"), slowJson()},
        {QStringLiteral("text"), QStringLiteral("plain")},
        {QStringLiteral("json"), QStringLiteral("\"s\"")},
    };
    // The index doubles as the request's id, so `answers[1]` belongs to the slow text.
    for (quint64 id = 0; id < requests.size(); ++id) {
        service.highlightFrame(requests[id].second, requests[id].first, id,
                               [&, id](const QByteArray &frame) {
                                   auto decoded = decodeHighlightFrame(frame.mid(4), nullptr);
                                   std::lock_guard guard(lock);
                                   // A frame that can't be decoded adds no entry but still
                                   // releases, so the test fails at the size check rather than by
                                   // waiting a minute.
                                   if (decoded)
                                       answers.emplace(id, std::move(*decoded));
                                   done.release();
                               });
    }
    ASSERT_TRUE(done.tryAcquire(int(requests.size()), 60000));
    ASSERT_EQ(answers.size(), requests.size());
    for (auto &[id, frame] : answers)
        EXPECT_EQ(requestIdOf(frame), id);
    // A frame of another kind gives an empty list, so the check on `reply` is what tells an error
    // from the empty answer expected for id 2.
    auto tokensOf = [&](quint64 id) {
        const auto *reply = std::get_if<HighlightReplyFrame>(&answers[id]);
        EXPECT_TRUE(reply) << id;
        return reply ? reply->tokens : HighlightTokens();
    };
    EXPECT_EQ(tokensOf(0).size(), 3u);
    const auto *error = std::get_if<HighlightErrorFrame>(&answers[1]);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->reason.contains(QStringLiteral("time limit")))
        << error->reason.toStdString();
    EXPECT_TRUE(tokensOf(2).empty());
    EXPECT_EQ(tokensOf(3), (HighlightTokens{LHighlightToken(0, 3, QStringLiteral("string"))}));
}

} // namespace
