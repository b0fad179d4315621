/*
 * Drives the client side of the highlighter against three kinds of peer: the real executable, a
 * thread that plays the service over a socket pair, and the service itself run inside the test. A
 * call sends a frame with a request id and blocks until a matching reply, an error, a closed
 * connection or the time limit ends it; success runs the reply callback, failure runs the error
 * handler. The tests therefore look at replies and reasons together to see how a call ended. The
 * last test covers the manager, which replaces a busy service with a new one.
 */
#include "editor/HighlightServiceConnection.h"
#include "editor/HighlightServiceManager.h"
#include "highlighter-service/HighlightService.h"
#include "highlighter-service/HighlightServiceListener.h"
#include "highlighter-service/shared/HighlightFrame.h"
#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ulvo;

namespace {

// The build defines the path of the service executable.
const QString kExecutable = QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE);
// Starting the sanitized service and its script engine on two loaded cores can take longer than
// the application's own wait for a small text; tests of the real service wait the tests' time.
const std::chrono::milliseconds kServiceWait(ulvo::test::waitTimeoutMs);

struct Outcome
{
    std::optional<HighlightTokens> tokens;
    QString error;
};

// Blocks until the call has ended. The lambda refers to a local, which relies on the reply running
// before connection.highlight returns. Unset tokens mean that the call took the error path; a
// reply without tokens gives an empty list instead.
Outcome highlight(HighlightServiceConnection &connection, const QString &text,
                  const QString &language)
{
    Outcome outcome;
    // The handler cannot tell which call failed, so each test connection serves one thread's
    // errors through the returned outcome only where that is unambiguous.
    connection.highlight(
        text, language, [&outcome](HighlightTokens tokens) { outcome.tokens = std::move(tokens); });
    return outcome;
}

// A token per character: seconds of work, where a small request takes milliseconds.
QString slowJson()
{
    // The final 1] closes the array without a trailing comma. That makes 500001 numbers, 500000
    // commas and 2 brackets, or 1000003 characters.
    return QStringLiteral("[") + QStringLiteral("1,").repeated(500000) + QStringLiteral("1]");
}

QString bigJson(int entries)
{
    // Each entry ends in a comma, so the closing 0 keeps the array well formed, and bigJson(0)
    // gives [0]. arg replaces all three %1 of the pattern with i.
    QString text = QStringLiteral("[");
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral("{\"key%1\": [%1, \"value %1\", true, null]},").arg(i);
    return text + QStringLiteral("0]");
}

TEST(HighlightServiceConnection, HighlightsThroughTheServiceProcess)
{
    std::atomic<int> errors = 0;
    HighlightServiceConnection connection(
        kExecutable, [&](const QString &) { ++errors; }, kServiceWait);
    EXPECT_EQ(connection.processId(), -1) << "the service starts with the first message";

    // A lone surrogate has no valid UTF-8 form, so it shows whether text crosses the socket unit
    // by unit. It sits at index 7, between the quotes at 6 and 8.
    const QString text =
        QStringLiteral("{\"a\": \"") + QChar(0xD800) + QStringLiteral("\", \"b\": 1}");
    Outcome outcome = highlight(connection, text, QStringLiteral("json"));
    ASSERT_TRUE(outcome.tokens.has_value());
    EXPECT_EQ(errors, 0);
    EXPECT_GT(connection.processId(), 0);
    // The lone surrogate is one code unit on both sides, so the string token spans 3 units.
    EXPECT_NE(std::find(outcome.tokens->begin(), outcome.tokens->end(),
                        LHighlightToken(6, 3, QStringLiteral("string"))),
              outcome.tokens->end());
    EXPECT_EQ(outcome.tokens->back(),
              LHighlightToken(text.size() - 1, 1, QStringLiteral("punctuation")));

    // Starts at -1 so that a call without a reply cannot pass for an idle service. The 0 also
    // shows that the finished request is no longer counted.
    qint64 running = -1;
    connection.runningOperations([&running](qint64 n) { running = n; });
    EXPECT_EQ(running, 0);

    // An unknown language is answered with an empty list and is not an error.
    EXPECT_TRUE(highlight(connection, QStringLiteral("x"), QStringLiteral("no-such-language"))
                    .tokens->empty());
}

TEST(HighlightServiceConnection, ConcurrentCallersEachGetTheirOwnReply)
{
    HighlightServiceConnection connection(kExecutable, {}, kServiceWait);
    constexpr int callers = 8;
    // Sized before the threads start, so each of them writes an element of its own and no lock is
    // needed.
    std::vector<std::optional<HighlightTokens>> results(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            // Texts of different lengths, so a mixed-up reply shows in its last token.
            const QString text = QStringLiteral("[") + QString(i + 1, u'7') + QStringLiteral("]");
            connection.highlight(text, QStringLiteral("json"), [&, i](HighlightTokens tokens) {
                results[i] = std::move(tokens);
            });
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < callers; ++i) {
        ASSERT_TRUE(results[i].has_value()) << i;
        // Caller 2 sends [777], for example, and must get brackets at 0 and 4 and a number at 1 of
        // length 3.
        EXPECT_EQ(*results[i],
                  (HighlightTokens{LHighlightToken(0, 1, QStringLiteral("punctuation")),
                                   LHighlightToken(1, i + 1, QStringLiteral("number")),
                                   LHighlightToken(i + 2, 1, QStringLiteral("punctuation"))}))
            << i;
    }
}

TEST(HighlightServiceConnection, KillingTheServiceReleasesEveryCallerAndTheNextCallRestartsIt)
{
    std::atomic<int> errors = 0;
    HighlightServiceConnection connection(
        kExecutable, [&](const QString &) { ++errors; }, kServiceWait);
    // The first message starts the process, so its id is known before the callers below are added
    // and it is killed.
    qint64 busy = 0;
    connection.runningOperations([&busy](qint64 n) { busy = n; });
    const qint64 firstPid = connection.processId();
    ASSERT_GT(firstPid, 0);

    constexpr int callers = 4;
    const QString text = bigJson(20000);
    std::atomic<int> replies = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&] {
            connection.highlight(text, QStringLiteral("json"), [&](HighlightTokens) { ++replies; });
        });
    // Wait until the service holds every request, then kill it mid-work.
    for (int tries = 0; tries < 2000 && busy < callers; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection.runningOperations([&busy](qint64 n) { busy = n; });
    }
    ASSERT_EQ(busy, callers);
    ::kill(pid_t(firstPid), SIGKILL);
    // A caller that was not released would block the test here. All four must end in an error and
    // none in a reply.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(errors, callers);
    // Reaped when its session closed, not left a zombie until the next request.
    siginfo_t info{};
    // WNOWAIT only looks: a zombie would still be found and give 0, whereas -1 with ECHILD says
    // that the process has already been collected.
    EXPECT_EQ(::waitid(P_PID, id_t(firstPid), &info, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);

    // The same connection object starts a new process for this call, hence the different id below.
    ASSERT_TRUE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    EXPECT_GT(connection.processId(), 0);
    EXPECT_NE(connection.processId(), firstPid);
}

TEST(HighlightServiceConnection, AServiceThatCannotStartFailsEveryCall)
{
    // Each failed call adds one reason, for highlight as for runningOperations, and neither reply
    // callback runs.
    QStringList reasons;
    HighlightServiceConnection connection(QStringLiteral("/nonexistent/ulvo-highlighter"),
                                          [&](const QString &reason) { reasons << reason; });
    EXPECT_FALSE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    bool replied = false;
    connection.runningOperations([&](qint64) { replied = true; });
    EXPECT_FALSE(replied);
    EXPECT_EQ(reasons.size(), 2);
    connection.terminate(); // nothing runs: nothing to do, and no hang
}

// A fake service on the other end of a socket pair answers the first request with `reply`.
struct FakePeerCase
{
    const char *name;
    QByteArray reply; // a whole frame, length prefix included
    bool hangUp = false;
};

class MalformedReply : public testing::TestWithParam<FakePeerCase>
{
};

// Wraps bytes that need not be a valid message: first the payload's length in 4 bytes, big-endian
// and not counting itself, then the payload. A payload of three bytes gets the prefix 00 00 00 03.
QByteArray frame(const QByteArray &payload)
{
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    return QByteArray(length, 4) + payload;
}

// The id 1 as 8 bytes in big-endian order. The cases below take it as the id of a connection's
// first request, so a reply that carries it is refused for its content and not for its id.
QByteArray idOne()
{
    return QByteArray(7, '\0') + QByteArray(1, '\1');
}

TEST_P(MalformedReply, TakesTheErrorPath)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    // The peer needs a thread because highlight blocks the test until an answer comes. It reads
    // the request first, so the bad bytes arrive as an answer to it.
    std::thread peer([&] {
        QByteArray request;
        ASSERT_EQ(theirs.readFrame(request, HighlightFrameLimits::maxFrameBytes),
                  FrameSocket::ReadStatus::Frame);
        theirs.writeAll(GetParam().reply);
        if (GetParam().hangUp) {
            // Assigning an empty socket closes this end, in the middle of the announced frame.
            theirs = FrameSocket();
            return;
        }
        // Otherwise stay connected: the client must not wait for us to go away.
        QByteArray rest;
        (void)theirs.readFrame(rest, HighlightFrameLimits::maxFrameBytes);
    });
    // The inner block destroys the connection before the join: its closing socket is what wakes a
    // peer that is still waiting in its last read.
    QStringList reasons;
    {
        HighlightServiceConnection connection(std::move(ours),
                                              [&](const QString &reason) { reasons << reason; });
        Outcome outcome = highlight(connection, QStringLiteral("1"), QStringLiteral("json"));
        EXPECT_FALSE(outcome.tokens.has_value());
        // The connection is closed for good: later calls fail at once.
        EXPECT_FALSE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    }
    peer.join();
    // One reason comes from the malformed reply and one from the call on the closed connection.
    EXPECT_EQ(reasons.size(), 2);
}

// Lengths are given where the bytes contain zeros, since QByteArray would otherwise stop at the
// first one. TokenCountLies announces 5 tokens and carries none. TokenBeyondTheText has a token of
// length 2 for the text 1, which is one unit long. ClosedMidFrame announces 0x40 = 64 bytes and
// sends a single one before hanging up.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedReply,
    testing::Values(
        FakePeerCase{"Garbage", frame("\x81garbage")},
        FakePeerCase{"OversizedLength", QByteArray("\x7f\xff\xff\xff", 4)},
        FakePeerCase{"TokenCountLies",
                     frame(QByteArray("\x81", 1) + idOne() + QByteArray("\0\0\0\5", 4))},
        FakePeerCase{"WrongRequestId", *HighlightReplyFrame{99, {}}.encode()},
        FakePeerCase{"WrongReplyKind", *RunningOperationsReplyFrame{1, 0}.encode()},
        // The service clips every token to its text, so one past the end is a broken service.
        FakePeerCase{
            "TokenBeyondTheText",
            *HighlightReplyFrame{1, {LHighlightToken(0, 2, QStringLiteral("number"))}}.encode()},
        FakePeerCase{"ClosedMidFrame", QByteArray("\0\0\0\x40\x81", 5), true}),
    [](const auto &info) { return std::string(info.param.name); });

// The peer answers the first request with an error and the second with tokens.
TEST(HighlightServiceConnection, AnErrorReplyFailsThatCallOnly)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    std::thread peer([&] {
        for (int i = 0; i < 2; ++i) {
            QByteArray request;
            ASSERT_EQ(theirs.readFrame(request, HighlightFrameLimits::maxFrameBytes),
                      FrameSocket::ReadStatus::Frame);
            // The id is taken from the request, so both answers are matched to their calls.
            const quint64 id = requestIdOf(*decodeHighlightFrame(request, nullptr));
            theirs.writeAll(
                i == 0 ? *HighlightErrorFrame{id, QStringLiteral("too slow")}.encode()
                       : *HighlightReplyFrame{id, {LHighlightToken(0, 1, QStringLiteral("number"))}}
                              .encode());
        }
    });
    QStringList reasons;
    HighlightServiceConnection connection(std::move(ours),
                                          [&](const QString &reason) { reasons << reason; });
    EXPECT_FALSE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("too slow")));
    // An error reply is well formed, so the connection stays open, unlike after a malformed one.
    const Outcome second = highlight(connection, QStringLiteral("1"), QStringLiteral("json"));
    peer.join();
    ASSERT_TRUE(second.tokens.has_value());
    EXPECT_EQ(second.tokens->size(), 1u);
}

// The peer answers the first request only after its caller gave up, then the second at once.
TEST(HighlightServiceConnection, ACallerThatGetsNoAnswerGivesUpAndALateAnswerIsDropped)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    QStringList reasons;
    HighlightServiceConnection connection(
        std::move(ours), [&](const QString &reason) { reasons << reason; },
        std::chrono::milliseconds(200));
    std::thread peer([&] {
        QByteArray first, second;
        ASSERT_EQ(theirs.readFrame(first, HighlightFrameLimits::maxFrameBytes),
                  FrameSocket::ReadStatus::Frame);
        ASSERT_EQ(theirs.readFrame(second, HighlightFrameLimits::maxFrameBytes),
                  FrameSocket::ReadStatus::Frame);
        // The second request is sent only once the first call has given up. Reading both before
        // answering therefore makes the first answer certain to be late.
        for (const QByteArray &request : {first, second}) {
            const quint64 id = requestIdOf(*decodeHighlightFrame(request, nullptr));
            theirs.writeAll(
                *HighlightReplyFrame{id, {LHighlightToken(0, 1, QStringLiteral("number"))}}
                     .encode());
        }
    });
    EXPECT_FALSE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("did not answer")));
    // The late answer arrives ahead of this call's own on the same socket. It must be skipped
    // without closing the connection or reporting another reason.
    EXPECT_TRUE(highlight(connection, QStringLiteral("2"), QStringLiteral("json")).tokens);
    peer.join();
    EXPECT_EQ(reasons.size(), 1);
}

// The first caller reads for both; it gives up, and the second, still waiting, reads its own
// answer, which the peer sends only once the first has returned.
TEST(HighlightServiceConnection, ACallerThatGivesUpLeavesTheReadingToTheNextOne)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    QStringList reasons;
    // The callers run on different threads and either may report a failure, so the list needs a
    // lock.
    std::mutex reasonsLock;
    HighlightServiceConnection connection(
        std::move(ours),
        [&](const QString &reason) {
            std::lock_guard guard(reasonsLock);
            reasons << reason;
        },
        std::chrono::milliseconds(1000));
    std::atomic<bool> firstReturned = false;
    std::atomic<int> requestsRead = 0;
    std::thread peer([&] {
        QByteArray first, second;
        ASSERT_EQ(theirs.readFrame(first, HighlightFrameLimits::maxFrameBytes),
                  FrameSocket::ReadStatus::Frame);
        ++requestsRead;
        ASSERT_EQ(theirs.readFrame(second, HighlightFrameLimits::maxFrameBytes),
                  FrameSocket::ReadStatus::Frame);
        ++requestsRead;
        // Holding the answer back until the first call has returned means that the first caller
        // cannot have read it on behalf of the second.
        while (!firstReturned)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const quint64 id = requestIdOf(*decodeHighlightFrame(second, nullptr));
        theirs.writeAll(
            *HighlightReplyFrame{id, {LHighlightToken(0, 1, QStringLiteral("number"))}}.encode());
    });
    std::thread firstCaller([&] {
        EXPECT_FALSE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
        firstReturned = true;
    });
    // Makes sure that the first request has been sent before the second call begins, so the first
    // caller is the one that starts reading.
    while (requestsRead < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The second call's deadline comes 600 ms after the first's.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Counted from the start of the first call, that one gives up at about 1000 ms and this one at
    // about 1600, which leaves some 600 ms for the peer to answer.
    const Outcome second = highlight(connection, QStringLiteral("2"), QStringLiteral("json"));
    // Both threads are joined before the assertions, because an ASSERT returns from the test and
    // destroying a joinable std::thread ends the whole program.
    firstCaller.join();
    peer.join();
    ASSERT_TRUE(second.tokens.has_value());
    EXPECT_EQ(second.tokens->size(), 1u);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("did not answer")));
}

TEST(HighlightServiceConnection, AServiceThatEndedWhileIdleIsReplacedByTheNextCall)
{
    QStringList reasons;
    HighlightServiceConnection connection(
        kExecutable, [&](const QString &reason) { reasons << reason; }, kServiceWait);
    ASSERT_TRUE(highlight(connection, QStringLiteral("1"), QStringLiteral("json")).tokens);
    const qint64 firstPid = connection.processId();
    ASSERT_GT(firstPid, 0);
    ::kill(pid_t(firstPid), SIGKILL);
    // Its end of the socket is closed once it is a zombie.
    siginfo_t info{};
    // Without WNOHANG this waits until the process is dead, so the next call meets a closed socket
    // for certain. WNOWAIT leaves the zombie for the connection to collect.
    ASSERT_EQ(::waitid(P_PID, id_t(firstPid), &info, WEXITED | WNOWAIT), 0);

    // The ended service is noticed and the request goes to a new process without the error handler
    // being called. The text [2] yields three tokens: two brackets and a number.
    const Outcome outcome = highlight(connection, QStringLiteral("[2]"), QStringLiteral("json"));
    ASSERT_TRUE(outcome.tokens.has_value());
    EXPECT_EQ(outcome.tokens->size(), 3u);
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u'\n').toStdString();
    EXPECT_GT(connection.processId(), 0);
    EXPECT_NE(connection.processId(), firstPid);
}

// The service in this process, behind the same socket and frames as the real one.
TEST(HighlightServiceConnection, ARequestPastTheServiceTimeLimitReachesTheCallerAsAnError)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    // These 200 ms are the service's own limit for a request. slowJson needs far longer, so the
    // service stops the work and answers with an error, while the connection keeps its default
    // wait.
    HighlightService service(std::chrono::milliseconds(200));
    std::thread serving([&] {
        HighlightServiceListener listener(std::move(theirs), service);
        listener.run();
    });
    QStringList reasons;
    {
        HighlightServiceConnection connection(std::move(ours),
                                              [&](const QString &reason) { reasons << reason; });
        EXPECT_FALSE(highlight(connection, slowJson(), QStringLiteral("json")).tokens);
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_TRUE(reasons[0].contains(QStringLiteral("time limit"))) << reasons[0].toStdString();
        // The service must go on answering after it has cut a request off.
        EXPECT_TRUE(highlight(connection, QStringLiteral("[1]"), QStringLiteral("json")).tokens);
    }
    // run ends when the connection, destroyed with the block above, closes its socket; joining any
    // earlier would wait for ever.
    serving.join();
}

TEST(HighlightServiceProcess, MalformedRequestClosesTheConnectionAndEndsTheService)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    ServiceProcess process = ServiceProcess::spawn(kExecutable, theirs.get());
    ASSERT_TRUE(process.isValid());
    // Drops the test's own copy of the child's end. While that stayed open, the read below could
    // not see the connection close.
    theirs = FrameSocket();
    ASSERT_TRUE(ours.writeAll(frame(QByteArray("\x01", 1) + idOne() + "\xff\xff")));
    QByteArray reply;
    EXPECT_EQ(ours.readFrame(reply, HighlightFrameLimits::maxFrameBytes),
              FrameSocket::ReadStatus::Closed);
    // The service must end by itself, with status 1 and not by a signal.
    const int status = process.reap(10000);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(HighlightServiceProcess, TerminatePrintsItsLineAndExitsWithZero)
{
    FrameSocket ours, theirs;
    ASSERT_TRUE(FrameSocket::makePair(ours, theirs));
    int out[2];
    // O_CLOEXEC keeps both ends from leaking into the child; spawn is given the write end
    // explicitly for the service's output.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ServiceProcess process = ServiceProcess::spawn(kExecutable, theirs.get(), out[1]);
    ::close(out[1]);
    ASSERT_TRUE(process.isValid());
    theirs = FrameSocket();
    ASSERT_TRUE(ours.writeAll(*TerminateFrame{1}.encode()));
    QByteArray printed;
    char buffer[256];
    // read returns 0 once the last write end is closed. The test has closed its own, so the loop
    // ends when the service exits.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, n);
    ::close(out[0]);
    const int status = process.reap(10000);
    EXPECT_EQ(printed, QByteArray("Terminating ...\n"));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HighlightServiceManager, BusyServiceIsRestartedAndTheNewOneIsIdle)
{
    HighlightServiceManager manager(kExecutable);
    EXPECT_FALSE(manager.isBusy());
    // Holding this pointer keeps the old object alive, so a new connection cannot get its address
    // and the comparison after the restart means something.
    auto first = std::dynamic_pointer_cast<HighlightServiceConnection>(manager.service());
    const qint64 firstPid = first->processId();

    std::atomic<bool> released = false;
    // highlight blocks its caller, so it runs on a thread of its own while the test polls the
    // manager.
    std::thread caller([&] {
        // Its service is ended under it: released by the error path, not a reply.
        (void)manager.highlight(bigJson(20000), QStringLiteral("json"));
        released = true;
    });
    bool busy = false;
    // Stops at the first busy answer, so that the restart comes while the request is still being
    // worked on. Otherwise it gives up after 5000 pauses of 2 ms, about 10 seconds.
    for (int tries = 0; tries < 5000 && !busy; ++tries) {
        busy = manager.isBusy();
        if (!busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(busy) << "the request never showed as running";
    // Returns true because a service was busy and has been replaced.
    EXPECT_TRUE(manager.restartIfBusy());
    // The join returns only if ending the old service has released its blocked caller.
    caller.join();
    EXPECT_TRUE(released);
    EXPECT_NE(manager.service(), first);
    EXPECT_FALSE(manager.isBusy());
    auto second = std::dynamic_pointer_cast<HighlightServiceConnection>(manager.service());
    EXPECT_GT(second->processId(), 0);
    EXPECT_NE(second->processId(), firstPid);
    // A request through the manager now succeeds on the new service.
    EXPECT_TRUE(manager.highlight(QStringLiteral("[1]"), QStringLiteral("json")).has_value());
}

} // namespace
