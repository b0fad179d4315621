#include "nodes/transform/TaskNode.h"
#include "../NodeTestSupport.h"
#include "nodes/transform/TaskProcess.h"
#include "platform/posix/PrivateFile.h"
#include "platform/posix/ProcessHardening.h"
#include "records/CollectionPayload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;
using namespace ulvo::posix;

namespace {

// A Task node whose scripts folder lives in a private data folder.
struct TaskBench
{
    QTemporaryDir data;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<TaskNode> node = addNode<TaskNode>(*project);
    RecordingDelegate delegate;

    TaskBench()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QDir().mkpath(TaskNode::scriptsFolder());
        QFile::setPermissions(TaskNode::scriptsFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString addScript(const QString &name, const QByteArray &source,
                      QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner) const
    {
        const QString path = QDir(TaskNode::scriptsFolder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        file.close();
        file.setPermissions(permissions);
        return path;
    }
    void select(const std::optional<QString> &name, const QString &output = QStringLiteral("0"))
    {
        TaskNodePropertyWrapper settings;
        settings.scriptName = name;
        settings.options->setString(output, TaskNodePropertyWrapper::outputKey);
        node->taskProperty()->setValue(settings);
    }
    // The posted body, or "<level>: <message>" of the error the run threw.
    QString run()
    {
        project->messageBus().clear();
        try {
            const auto posted = postedDocument(node->execute(*project, &delegate));
            return posted ? posted->data().body : QStringLiteral("nothing posted");
        } catch (const NodeError &error) {
            return QStringLiteral("%1: %2").arg(int(error.level)).arg(error.message);
        }
    }
};

QString taskFailed(ErrorLevel level, const QString &message)
{
    return QStringLiteral("%1: %2").arg(int(level)).arg(message);
}

// Alive and not merely a zombie waiting for whoever adopted it.
bool processRuns(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

// A killed process ends when it is next scheduled, which on a loaded machine can be a moment
// after the signal was sent.
bool processEnds(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processRuns(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs the bench's node on a runner of its own, presses Stop once the script has written
// `pidFile`, waits for the run to end and gives the process id the file holds (0 without one).
pid_t stopOnceWritten(TaskBench &bench, const QString &pidFile,
                      const std::shared_ptr<RecordingDelegate> &delegate)
{
    feedInto(*bench.project, bench.node->ports().at(0));
    auto runner = std::make_shared<ProjectRunner>(bench.project, delegate);
    if (!runner->start())
        return 0;
    while (!QFile::exists(pidFile) && runner->isRunning())
        std::this_thread::yield();
    runner->stop();
    runner->wait();
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

} // namespace

TEST(TaskNodeTest, OutputAndArguments)
{
    TaskBench bench;
    bench.addScript("args.sh", "#!/bin/sh\nprintf '%s|' \"$@\"\necho \"stdin:$(cat)\"\n");
    bench.select(QStringLiteral("args.sh"));
    // printf runs its format once even without arguments.
    EXPECT_EQ(bench.run(), "|stdin:\n");

    auto feed = feedInto(*bench.project, bench.node->ports().at(0));
    QvCollection rows;
    rows.elements = {std::make_shared<QvCollectionElement>("a", "1", QString()),
                     std::make_shared<QvCollectionElement>("b", "two words; $(x)", QString()),
                     std::make_shared<QvCollectionElement>("c", "", QString())};
    bench.project->messageBus().clear();
    feed->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "1|two words; $(x)||stdin:\n");
    EXPECT_EQ(posted->data().language, DocumentLang::Text);
    EXPECT_TRUE(bench.delegate.issues.isEmpty());
}

TEST(TaskNodeTest, WhatScriptsPrint)
{
    TaskBench bench;
    struct Case
    {
        const char *name;
        QByteArray source;
        QString expected;
        QStringList issues;
    };
    const Case cases[] = {
        {"stderr only", "#!/bin/sh\necho oops >&2\n", "oops\n", {}},
        {"exit 1 still posts",
         "#!/bin/sh\necho partial\nexit 1\n",
         "partial\n",
         {"The script exited with status 1"}},
        // The shell reads the script through the descriptor that was checked.
        {"no #! runs through /bin/sh", "echo \"shell $0\"\n", "shell /proc/self/fd/3\n", {}},
        {"invalid UTF-8 decoded lossily",
         "#!/bin/sh\nprintf 'a\\377b'\n",
         QStringLiteral("a\uFFFDb"),
         {"The script's output is not valid UTF-8: the bytes that are not were replaced"}},
    };
    for (const Case &c : cases) {
        bench.addScript("nohash", c.source);
        bench.select(QStringLiteral("nohash"));
        bench.delegate.issues.clear();
        EXPECT_EQ(bench.run(), c.expected) << c.name;
        EXPECT_EQ(bench.delegate.issues, c.issues) << c.name;
    }

    // A program rather than a script runs through its descriptor too.
    QFile::remove(QDir(TaskNode::scriptsFolder()).filePath("program"));
    ASSERT_TRUE(QFile::copy("/bin/echo", QDir(TaskNode::scriptsFolder()).filePath("program")));
    bench.select(QStringLiteral("program"));
    auto feed = feedInto(*bench.project, bench.node->ports().at(0));
    QvCollection rows;
    rows.elements = {std::make_shared<QvCollectionElement>("a", "from echo", QString())};
    bench.project->messageBus().clear();
    feed->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    const auto echoed = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->data().body, "from echo\n");

    // More than a pipe holds, read while the script runs.
    bench.addScript("big.sh", "#!/bin/sh\nhead -c 1048576 /dev/zero | tr '\\0' x\n");
    bench.select(QStringLiteral("big.sh"), QStringLiteral("2"));
    bench.project->messageBus().clear();
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, QString(1048576, QLatin1Char('x')));
    EXPECT_EQ(posted->data().language, DocumentLang::JSON);
}

TEST(TaskNodeTest, ScriptsThatAreNotTheUsersToRunAreRefused)
{
    TaskBench bench;
    const QString folder = QDir(TaskNode::scriptsFolder()).canonicalPath();
    QTemporaryDir outside;
    QFile::copy("/bin/true", outside.filePath("elsewhere"));
    QFile::link(outside.filePath("elsewhere"), QDir(folder).filePath("link"));
    bench.addScript("plain.sh", "#!/bin/sh\necho hi\n", QFile::ReadOwner | QFile::WriteOwner);
    bench.addScript("shared.sh", "#!/bin/sh\necho hi\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup);
    QDir(folder).mkdir("sub");

    EXPECT_EQ((bench.select(std::nullopt), bench.run()),
              taskFailed(ErrorLevel::Fatal, "No script selected"));
    const QString names[] = {"plain.sh", "shared.sh", "link",         "sub",       "missing",
                             "..",       ".",         "../elsewhere", "/bin/true", ""};
    for (const QString &name : names) {
        bench.select(name);
        const QString result = bench.run();
        EXPECT_TRUE(result.startsWith(taskFailed(ErrorLevel::Fatal, "Script at path ")) &&
                    result.endsWith(" is not executable"))
            << name.toStdString() << ": " << result.toStdString();
    }
    bench.select(QStringLiteral("plain.sh"));
    EXPECT_EQ(bench.run(), taskFailed(ErrorLevel::Fatal,
                                      "Script at path " + folder + "/plain.sh is not executable"));

    // A good script in a folder others can write to: someone else may have put it there.
    bench.addScript("good.sh", "#!/bin/sh\necho hi\n");
    bench.select(QStringLiteral("good.sh"));
    EXPECT_EQ(bench.run(), "hi\n");
    for (const QFile::Permissions extra : {QFile::WriteGroup, QFile::WriteOther}) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeGroup | QFile::ExeOther | extra);
        EXPECT_EQ(bench.run(), taskFailed(ErrorLevel::Fatal, "Script at path " + folder +
                                                                 "/good.sh is not executable"));
    }
}

// The file that was checked is the file that runs, whatever its name points to by then.
TEST(TaskNodeTest, AFileSwappedInAfterTheCheckDoesNotRun)
{
    TaskBench bench;
    const QString path = bench.addScript("swap.sh", "#!/bin/sh\necho checked \"$@\"\n");
    const QString other = bench.addScript("other.sh", "#!/bin/sh\necho swapped\n");
    const FdResult opened = openForReading(path);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    QString error;
    const auto outcome = TaskProcess::run(opened.fd, path, {"x"}, {}, error);
    ASSERT_TRUE(outcome) << error.toStdString();
    EXPECT_EQ(outcome->output, "checked x\n");
}

// A library may leave a socket without close-on-exec (a cached server connection); the script
// still gets only its standard input, output and error, and itself.
TEST(TaskNodeTest, TheScriptInheritsNoSocket)
{
    TaskBench bench;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    const UniqueFd owner(socket);
    bench.addScript("fds.sh", "#!/bin/sh\nls -l /proc/$$/fd\n");
    bench.select(QStringLiteral("fds.sh"));
    const QString listing = bench.run();
    EXPECT_TRUE(listing.contains("/dev/null")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("socket:")) << listing.toStdString();
}

TEST(TaskNodeTest, RunEndsWhenTheScriptExitsAndTakesItsBackgroundChildAlong)
{
    TaskBench bench;
    const QString pidFile = bench.data.filePath("child.pid");
    bench.addScript("bg.sh",
                    "#!/bin/sh\nsleep 30 &\necho $! > '" + pidFile.toUtf8() + "'\necho done\n");
    bench.select(QStringLiteral("bg.sh"));
    EXPECT_EQ(bench.run(), "done\n");
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processRuns(child));
}

TEST(TaskNodeTest, StopEndsTheScriptAndItsChildren)
{
    TaskBench bench;
    const QString pidFile = bench.data.filePath("child.pid");
    // The script and its child ignore SIGTERM, so only SIGKILL after the grace period ends them.
    bench.addScript("sleep.sh", "#!/bin/sh\ntrap '' TERM\nsleep 60 &\necho $! > '" +
                                    pidFile.toUtf8() + ".tmp'\nmv '" + pidFile.toUtf8() +
                                    ".tmp' '" + pidFile.toUtf8() + "'\nwait\n");
    bench.select(QStringLiteral("sleep.sh"));
    auto delegate = std::make_shared<RecordingDelegate>();
    const pid_t child = stopOnceWritten(bench, pidFile, delegate);
    EXPECT_EQ(delegate->issues, QStringList{"Task canceled"});
    EXPECT_EQ(delegate->levels, QList<ErrorLevel>{ErrorLevel::Info});
    ASSERT_GT(child, 0);
    // The child was in the script's process group, so it was killed with it.
    EXPECT_TRUE(processEnds(child));

    // The next run of the same node behaves normally.
    bench.addScript("sleep.sh", "#!/bin/sh\necho again\n");
    EXPECT_EQ(bench.run(), "again\n");
}

// The script goes at SIGTERM, its child ignores it: the run still ends the whole group, and
// returns only once it is gone.
TEST(TaskNodeTest, StopEndsAChildThatIgnoresSigtermAfterTheScriptWent)
{
    TaskBench bench;
    const QString pidFile = bench.data.filePath("child.pid");
    bench.addScript("stubborn.sh", "#!/bin/sh\n(trap '' TERM; echo $(exec sh -c 'echo $PPID') > '" +
                                       pidFile.toUtf8() + ".tmp'; mv '" + pidFile.toUtf8() +
                                       ".tmp' '" + pidFile.toUtf8() +
                                       "'; while :; do sleep 1; done) &\nwait\n");
    bench.select(QStringLiteral("stubborn.sh"));
    auto delegate = std::make_shared<RecordingDelegate>();
    const pid_t child = stopOnceWritten(bench, pidFile, delegate);
    EXPECT_EQ(delegate->issues, QStringList{"Task canceled"});
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processRuns(child));
}

// A child that leaves the script's process group and session (setsid), or whose parent exits
// first so that it is orphaned, is still the run's: it goes when Stop is pressed and when the
// script exits, and the run returns only once it is gone.
TEST(TaskNodeTest, ChildrenThatLeaveTheGroupOrAreOrphanedGoWithTheRun)
{
    struct Row
    {
        const char *name;
        const char *body;
        bool stop;
    };
    // PID stands for the file the detached child writes its id to.
    const Row rows[] = {
        {"left the group, Stop",
         "setsid sh -c 'echo $$ > PID.tmp; mv PID.tmp PID; exec sleep 1000' &\nwait\n", true},
        {"left the group and orphaned, the script exits",
         "(setsid sh -c 'echo $$ > PID.tmp; mv PID.tmp PID; exec sleep 1000' &)\n"
         "while [ ! -e PID ]; do sleep 0.01; done\necho done\n",
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskBench bench;
        const QString pidFile = bench.data.filePath("daemon.pid");
        bench.addScript("daemon.sh", "#!/bin/sh\n" + QByteArray(row.body).replace(
                                                         "PID", QFile::encodeName(pidFile)));
        bench.select(QStringLiteral("daemon.sh"));
        pid_t daemon = 0;
        if (row.stop) {
            auto delegate = std::make_shared<RecordingDelegate>();
            daemon = stopOnceWritten(bench, pidFile, delegate);
            EXPECT_EQ(delegate->issues, QStringList{"Task canceled"});
        } else {
            EXPECT_EQ(bench.run(), "done\n");
            QFile file(pidFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            daemon = pid_t(file.readAll().trimmed().toInt());
        }
        ASSERT_GT(daemon, 0);
        EXPECT_FALSE(processRuns(daemon)) << "pid " << daemon;
        if (processRuns(daemon))
            ::kill(daemon, SIGKILL);
    }
}

// A script still running when the application exits goes with it.
TEST(TaskNodeTest, ScriptsStillRunningAtExitAreKilled)
{
    TaskBench bench;
    const QString pidFile = bench.data.filePath("script.pid");
    const QString path = bench.addScript(
        "forever.sh", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + ".tmp'\nmv '" +
                          pidFile.toUtf8() + ".tmp' '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    const pid_t application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        const FdResult script = openForReading(path);
        std::thread run([&] {
            QString error;
            (void)TaskProcess::run(script.fd, path, {}, {}, error);
        });
        run.detach();
        while (!QFile::exists(pidFile))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(application, &status, 0), application);
    ASSERT_TRUE(WIFEXITED(status));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t script = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(script, 0);
    EXPECT_TRUE(processEnds(script));
}

// The application makes itself non-dumpable at start, which takes /proc/<pid> away from other
// processes: the child must still reach its script through its own descriptor.
TEST(TaskNodeTest, ScriptsRunFromANonDumpableApplication)
{
    TaskBench bench;
    const QString withInterpreter = bench.addScript("hash.sh", "#!/bin/sh\necho one\n");
    const QString withoutOne = bench.addScript("plain", "echo two\n");
    const pid_t application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        if (!makeProcessNonDumpable().isEmpty())
            ::_exit(1);
        const auto output = [](const QString &path) {
            QString error;
            const auto outcome = TaskProcess::run(openForReading(path).fd, path, {}, {}, error);
            return outcome ? outcome->output : QByteArray();
        };
        ::_exit(output(withInterpreter) == "one\n" && output(withoutOne) == "two\n" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(application, &status, 0), application);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A script may turn on its keeper, which it sees as its parent. Whatever it does, the run ends
// (on its own, or at Stop) and takes the script and everything it started in its group along.
TEST(TaskNodeTest, AScriptThatTurnsOnItsKeeperStillGoesWithTheRun)
{
    struct Row
    {
        const char *name;
        // @FILE@ stands for the file the script writes the ids of what it left running to.
        const char *body;
        bool stop;
        const char *issue;
    };
    const Row rows[] = {
        {"kills its keeper",
         "sleep 1000 &\necho $$ $! > @FILE@.tmp; mv @FILE@.tmp @FILE@\nkill -9 $PPID\nwait\n",
         false, "The script was ended by signal 9"},
        {"orphans a child, then kills its keeper",
         "(sleep 1000 & echo $! > @FILE@.child)\necho $(cat @FILE@.child) > @FILE@.tmp; mv "
         "@FILE@.tmp @FILE@\n"
         "kill -9 $PPID\nexit 0\n",
         false, "The script was ended by signal 9"},
        {"stops its keeper",
         "sleep 1000 &\necho $$ $! > @FILE@.tmp\nkill -STOP $PPID\n"
         "mv @FILE@.tmp @FILE@\nwait\n",
         true, "Task canceled"},
        {"hangs up its own group",
         "sleep 1000 &\necho $! > @FILE@.tmp; mv @FILE@.tmp @FILE@\nkill -HUP 0\n", false,
         "The script was ended by signal 1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskBench bench;
        const QString pidFile = bench.data.filePath("left.pid");
        bench.addScript("turn.sh", "#!/bin/sh\n" + QByteArray(row.body).replace(
                                                       "@FILE@", QFile::encodeName(pidFile)));
        bench.select(QStringLiteral("turn.sh"));
        auto delegate = std::make_shared<RecordingDelegate>();
        if (row.stop) {
            (void)stopOnceWritten(bench, pidFile, delegate);
        } else {
            feedInto(*bench.project, bench.node->ports().at(0));
            auto runner = std::make_shared<ProjectRunner>(bench.project, delegate);
            ASSERT_TRUE(runner->start());
            runner->wait();
        }
        EXPECT_EQ(delegate->issues, QStringList{row.issue});
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> left = file.readAll().simplified().split(' ');
        for (const QByteArray &id : left) {
            const pid_t pid = pid_t(id.toInt());
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(processEnds(pid)) << "pid " << pid;
            if (processRuns(pid))
                ::kill(pid, SIGKILL);
        }
    }
}
