#include "helpers/HelperRun.h"
#include "tests/support/HelperProcesses.h"
#include "tests/support/QtTry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const HelperWording wording{QStringLiteral("it would take more than %1 MB of memory"),
                            QStringLiteral("it would take more than %1 seconds"),
                            QStringLiteral("the process")};

// A stand-in helper: a shell script in `folder`, which takes the real ones' arguments and ignores
// them.
QString standIn(const QTemporaryDir &folder, const QString &name, const QByteArray &script,
                bool runnable = true)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script + '\n');
    file.close();
    file.setPermissions(runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                 : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

HelperRun::Request requestFor(const QString &executable)
{
    HelperRun::Request request;
    request.executable = executable;
    // More than a socket's buffer, so writing it blocks until the helper reads.
    request.input = {QByteArray(300'000, 'x'), QByteArray("end")};
    request.limits = {qint64(256) << 20, 5};
    request.answerLimit = 1000;
    return request;
}

// Whether `pid` names a process that still runs (a zombie nobody reaped has ended).
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

} // namespace

// A helper runs hostile input, so nothing it says is taken on trust: the answer is bounded here
// whatever it was told, only the exit status says what the answer is, and each way a helper can
// fail to start or end is told apart, naming the program and where it was looked for.
TEST(HelperRunTest, EndingsAreReadNotTrusted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    using Kind = HelperFailure::Kind;
    const QString missing = folder.filePath(QStringLiteral("none"));
    const QString notRunnable = standIn(folder, "plain", "exit 0", false);
    const QString unloadable = standIn(
        folder, "unloadable",
        "echo \"$0: error while loading shared libraries: libgone.so.1: cannot open shared object "
        "file: No such file or directory\" >&2; exit 127");
    const QString refusing = standIn(folder, "refusing", "echo 'usage: refusing --x' >&2; exit 2");
    const struct
    {
        const char *name;
        QString executable;
        std::optional<Kind> kind;
        QString reason = {};
        int status = 0;
        QByteArray answer = {};
    } cases[] = {
        {"a missing program", missing, Kind::NotStarted,
         QStringLiteral("the process could not be started (there is no “none” in “%1”)")
             .arg(folder.path())},
        {"a program that may not run", notRunnable, Kind::NotStarted,
         QStringLiteral("the process could not be started (“%1” cannot be run: Permission denied)")
             .arg(notRunnable)},
        {"a library it cannot load", unloadable, Kind::NotStarted,
         QStringLiteral("the process could not be started (“%1” could not load a library it "
                        "needs: libgone.so.1: cannot open shared object file: No such file or "
                        "directory)")
             .arg(unloadable)},
        {"arguments it refuses", refusing, Kind::NotStarted,
         QStringLiteral("the process could not be started (“%1” refused its arguments or could "
                        "not set its limits: usage: refusing --x)")
             .arg(refusing)},
        {"a crash", standIn(folder, "crash", "kill -SEGV $$"), Kind::Crashed,
         QStringLiteral("the process stopped unexpectedly")},
        {"an answer cut short by a kill", standIn(folder, "cut", "printf partial; kill -KILL $$"),
         Kind::Crashed, QStringLiteral("the process stopped unexpectedly")},
        {"the end of its processor time", standIn(folder, "slow", "kill -XCPU $$"), Kind::OutOfTime,
         QStringLiteral("it would take more than 5 seconds")},
        {"its memory", standIn(folder, "large", "exit 5"), Kind::OutOfMemory,
         QStringLiteral("it would take more than 256 MB of memory")},
        {"an answer past its bound", standIn(folder, "long", "head -c 2000 /dev/zero"),
         Kind::AnswerTooLong},
        {"an answer it stopped at its bound", standIn(folder, "bounded", "exit 4"),
         Kind::AnswerTooLong},
        {"a status of the program's own",
         standIn(folder, "own", "cat >/dev/null; printf a; exit 3"),
         std::nullopt,
         {},
         3,
         "a"},
        {"an answer without reading the input",
         standIn(folder, "rude", "printf done"),
         std::nullopt,
         {},
         0,
         "done"},
        {"much more on standard error than a pipe holds",
         standIn(folder, "chatty", "head -c 1000000 /dev/zero >&2; printf done"),
         std::nullopt,
         {},
         0,
         "done"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = HelperRun::run(requestFor(c.executable));
        if (!c.kind) {
            ASSERT_TRUE(ran.ok()) << ran.error().reason(wording).toStdString();
            EXPECT_EQ(ran.value().status, c.status);
            EXPECT_EQ(ran.value().bytes, c.answer);
            continue;
        }
        ASSERT_FALSE(ran.ok());
        EXPECT_EQ(ran.error().kind, *c.kind);
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(ran.error().reason(wording), c.reason);
        }
    }
}

// poll() failing for anything but a signal made the run go round again at once, without waiting,
// until Stop: a core busy for as long as the helper ran. It now ends the run and the helper.
TEST(HelperRunTest, AWatchThatFailsEndsTheRun)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HelperRun::Request request = requestFor(standIn(folder, "sleeper", "exec sleep 30"));
    rlimit descriptors{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    int polls = 0;
    // Fewer descriptors allowed than the run watches makes poll() refuse them (EINVAL), once the
    // run has opened all of its own.
    request.shouldStop = [&] {
        if (++polls == 1) {
            const rlimit few{2, descriptors.rlim_max};
            EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
        }
        return polls > 100;
    };
    const auto ran = HelperRun::run(request);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &descriptors), 0);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error().kind, HelperFailure::Kind::Lost);
    EXPECT_EQ(ran.error().reason(wording),
              "the process could no longer be watched (poll: Invalid argument) and was ended");
    EXPECT_LT(polls, 5);
}

// A helper outlived an application that died: it went on until its processor-time limit, up to an
// hour. It now ends with its parent, and one whose parent died while it started does not run.
TEST(HelperRunTest, AHelperEndsWithItsParent)
{
    // A parent that starts the real helper on a query that takes long, says its id, and is then
    // killed.
    const char *parent = R"py(
import os, struct, subprocess, sys, time
query = b"count(//*[count(//*) > 0])"
document = b"<r>" + b"<a/>" * 200000 + b"</r>"
helper = subprocess.Popen([sys.argv[1], "--selection-limit", "1000000",
                           "--address-space", str(512 << 20), "--cpu-seconds", "600",
                           "--answer-limit", "1000000", "--parent", str(os.getpid())],
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
helper.stdin.write(struct.pack("=I", len(query)) + query + struct.pack("=I", 0) + document)
helper.stdin.close()
print(helper.pid, flush=True)
time.sleep(600)
)py";
    QProcess application;
    application.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(parent), QStringLiteral(ULVO_XPATH_EXECUTABLE)});
    ASSERT_TRUE(application.waitForStarted());
    QTRY_VERIFY(application.canReadLine() || application.state() == QProcess::NotRunning);
    const pid_t helper = pid_t(application.readLine().trimmed().toInt());
    ASSERT_GT(helper, 0) << application.readAllStandardError().toStdString();
    QTRY_VERIFY(busyChild("ulvo-xpath", pid_t(application.processId())) == helper);
    ::kill(pid_t(application.processId()), SIGKILL);
    ASSERT_TRUE(application.waitForFinished());
    QTRY_VERIFY(!running(helper));

    QProcess orphan;
    orphan.start(QStringLiteral(ULVO_XPATH_EXECUTABLE),
                 {QStringLiteral("--selection-limit"), QStringLiteral("1000"),
                  QStringLiteral("--address-space"), QString::number(qint64(256) << 20),
                  QStringLiteral("--cpu-seconds"), QStringLiteral("5"),
                  QStringLiteral("--answer-limit"), QStringLiteral("1000"),
                  QStringLiteral("--parent"), QStringLiteral("1")});
    orphan.closeWriteChannel();
    ASSERT_TRUE(orphan.waitForFinished());
    EXPECT_EQ(orphan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orphan.exitCode(), 2);
}

// Two windows cleaning large pages at once took their helpers' limits twice over. Runs now take
// their limits from one budget, in the order they asked: a large one waits for room and is not
// passed by small ones, and Stop ends a wait.
TEST(HelperRunTest, HelpersShareOneBudgetInTurn)
{
    HelperBudget budget(100);
    auto first = budget.reserve(60, {});
    ASSERT_TRUE(first);
    std::optional<HelperBudget::Reservation> second;
    std::optional<HelperBudget::Reservation> third;
    std::thread large([&] { second = budget.reserve(60, {}); });
    QTRY_VERIFY(budget.waiting() == 1);
    std::thread small([&] { third = budget.reserve(10, {}); });
    QTRY_VERIFY(budget.waiting() == 2);
    EXPECT_EQ(budget.reserved(), 60) << "the small one fits, but waits its turn";

    std::atomic<bool> stop = false;
    std::optional<HelperBudget::Reservation> stopped;
    std::thread given([&] { stopped = budget.reserve(10, [&] { return stop.load(); }); });
    QTRY_VERIFY(budget.waiting() == 3);
    stop = true;
    given.join();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(budget.waiting(), 2);

    first.reset();
    large.join();
    small.join();
    ASSERT_TRUE(second && third);
    EXPECT_EQ(budget.reserved(), 70);
    second.reset();
    third.reset();
    EXPECT_EQ(budget.reserved(), 0);

    // Two helpers whose limits do not fit beside each other run one after the other.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("log"));
    const QString go = folder.filePath(QStringLiteral("go"));
    HelperRun::Request request =
        requestFor(standIn(folder, "waiting",
                           QStringLiteral("echo start >> '%1'; while [ ! -e '%2' ]; do sleep 0.02; "
                                          "done; echo end >> '%1'")
                               .arg(log, go)
                               .toUtf8()));
    request.budget = &budget;
    request.limits.addressSpace = 60;
    const auto logged = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::thread one([&] { EXPECT_TRUE(HelperRun::run(request).ok()); });
    QTRY_VERIFY(logged() == "start\n");
    std::thread other([&] { EXPECT_TRUE(HelperRun::run(request).ok()); });
    QTRY_VERIFY(budget.waiting() == 1);
    EXPECT_EQ(logged(), "start\n");
    QFile(go).open(QIODevice::WriteOnly);
    one.join();
    other.join();
    EXPECT_EQ(logged(), "start\nend\nstart\nend\n");
}

// A small run waited behind a large one for as long as the large one's processor time allowed,
// up to an hour, and nothing said so. Small runs now take from a part of the budget kept for them,
// in their own turn, and a wait that lasts is told when it begins and when it ends.
TEST(HelperRunTest, SmallRunsDoNotWaitBehindALargeOne)
{
    HelperBudget budget(100, 20);
    auto large = budget.reserve(100, {});
    ASSERT_TRUE(large);

    std::mutex mutex;
    std::vector<bool> told;
    const auto notice = [&](bool waiting) {
        std::lock_guard guard(mutex);
        told.push_back(waiting);
    };
    const auto toldNow = [&] {
        std::lock_guard guard(mutex);
        return told;
    };
    std::optional<HelperBudget::Reservation> small;
    {
        const HelperBudget::WaitNotice waitNotice(notice);
        small = budget.reserve(15, {});
    }
    ASSERT_TRUE(small);
    EXPECT_EQ(budget.reserved(), 115);
    EXPECT_EQ(toldNow(), std::vector<bool>()) << "a turn that comes at once is not told";

    // A small run that does not fit beside the first waits for it, not for the large one; one
    // larger than the part kept for small runs waits for the large one.
    std::optional<HelperBudget::Reservation> second;
    std::thread smallWait([&] {
        const HelperBudget::WaitNotice waitNotice(notice);
        second = budget.reserve(10, {});
    });
    QTRY_VERIFY(toldNow() == std::vector<bool>{true});
    std::optional<HelperBudget::Reservation> third;
    std::thread largeWait([&] { third = budget.reserve(30, {}); });
    QTRY_VERIFY(budget.waiting() == 2);
    small.reset();
    smallWait.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(toldNow(), (std::vector<bool>{true, false}));
    EXPECT_EQ(budget.waiting(), 1);
    EXPECT_FALSE(third);
    large.reset();
    largeWait.join();
    EXPECT_TRUE(third);
    EXPECT_EQ(budget.reserved(), 40);
}

// The processor-time limit never ends a helper that waits for something that is not coming, and
// such a helper held its memory in the budget for as long as that limit allowed. One that does no
// work for the stall limit is ended.
TEST(HelperRunTest, AHelperThatDoesNoWorkIsEnded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HelperRun::Request request = requestFor(standIn(folder, "stuck", "exec sleep 60"));
    request.limits.stallSeconds = 2;
    const auto ran = HelperRun::run(request);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error().kind, HelperFailure::Kind::Stalled);
    EXPECT_EQ(ran.error().reason(wording), "the process did no work for 2 seconds and was ended");
}
