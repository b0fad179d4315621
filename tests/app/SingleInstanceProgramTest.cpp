// The program started again while its first instance is busy: the later start must end with a
// message and never run as a second program on the same folders.
#include "PrivateProgram.h"
#include "app/SingleInstance.h"

#include "records/GlobalSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo::test {
namespace {

// A pseudo-terminal whose other end a started program gets as its stderr: a start from a
// terminal. The test keeps that end open too, so what the program wrote stays readable after it
// ended.
class Terminal
{
public:
    Terminal() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_TRUE(m_master.isValid());
        EXPECT_EQ(::grantpt(m_master.get()), 0);
        EXPECT_EQ(::unlockpt(m_master.get()), 0);
        m_terminal.reset(::open(::ptsname(m_master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_TRUE(m_terminal.isValid());
        EXPECT_EQ(::fcntl(m_master.get(), F_SETFL, O_NONBLOCK), 0);
    }

    void becomeStderrOf(QProcess &process) const
    {
        const int terminal = m_terminal.get();
        // In the child, between fork and exec.
        process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    }

    QByteArray written() const
    {
        QByteArray text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_master.get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        return text;
    }

private:
    posix::UniqueFd m_master;
    posix::UniqueFd m_terminal;
};

// The children of a running process (a highlighter service it started, say).
QByteArray childProcessesOf(qint64 pid)
{
    QByteArray children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            children += file.readAll().trimmed();
    }
    return children;
}

// The command that starts a program which cannot write in `folder`, whose mode says so: none for
// a user that the mode binds; for root, whom no mode binds, a user namespace of its own, where
// root's files are no longer its to override. Nothing when neither can be had here.
std::optional<QStringList> withoutWriteAccessTo(const QString &folder)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QStringList();
    const QStringList command = {QStringLiteral("unshare"), QStringLiteral("--user")};
    QProcess probe;
    probe.start(command.first(),
                command.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("test ! -w \"$0\""), folder});
    if (!probe.waitForFinished(waitTimeoutMs) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return std::nullopt;
    return command;
}

// Every file under `folder` with its bytes, and every folder, by relative path.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        contents.insert(QDir(folder).relativeFilePath(path),
                        entries.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
                            ? file.readAll()
                            : QByteArray());
    }
    return contents;
}

// Whether some process holds the flock() on the file.
bool lockIsHeld(const QString &path)
{
    const posix::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

ino_t socketInode(const QString &path)
{
    struct stat facts = {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_ino : 0;
}

class SingleInstanceProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const auto privateEnvironment = privateProgramEnvironment(scratch);
        ASSERT_TRUE(privateEnvironment);
        environment = *privateEnvironment;
        // Each window's first paint is told on stderr: the first instance's, a busy start's alert.
        environment.insert(QStringLiteral("ULVO_REPORT_FIRST_WINDOW"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        for (QProcess *process : {&first, &terminalStart, &desktopStart, &laterStart}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished(waitTimeoutMs);
        }
    }

    QString project(const char *name)
    {
        const QString path = scratch.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(projectFileBytes(QLatin1String(name)));
        return path;
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        if (runUnder.isEmpty())
            process.start(QStringLiteral(ULVO_EXECUTABLE), arguments);
        else
            process.start(runUnder.first(), runUnder.mid(1) +
                                                QStringList{QStringLiteral(ULVO_EXECUTABLE)} +
                                                arguments);
        ASSERT_TRUE(process.waitForStarted(waitTimeoutMs));
    }

    // Reads the process's stderr until it holds `text`.
    static QByteArray waitForStderr(QProcess &process, const QByteArray &text)
    {
        QByteArray output = process.readAllStandardError();
        while (!output.contains(text) && process.waitForReadyRead(waitTimeoutMs))
            output += process.readAllStandardError();
        return output;
    }

    // Each running instance's folder of kept documents, and the notes in it (the paths of the
    // files it has open).
    QStringList instanceFolders() const
    {
        return recoveryRoot().entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QByteArray notes() const
    {
        QByteArray all;
        for (const QString &folder : instanceFolders()) {
            const QDir kept(recoveryRoot().filePath(folder));
            for (const QString &note : kept.entryList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(kept.filePath(note));
                if (file.open(QIODevice::ReadOnly))
                    all += file.readAll();
            }
        }
        return all;
    }
    QDir recoveryRoot() const
    {
        return QDir(scratch.filePath(QStringLiteral("data/Ulvo/Ulvo/Recovery")));
    }

    QTemporaryDir scratch;
    QProcessEnvironment environment;
    // The command the program is started under, when any.
    QStringList runUnder;
    QProcess first;
    QProcess terminalStart;
    QProcess desktopStart;
    QProcess laterStart;
};

// The first instance is stopped (SIGSTOP), as a main thread busy for a minute opening a huge
// project looks from outside: its socket's queue still takes connections, but nothing answers.
TEST_F(SingleInstanceProgramTest, AStartWhileTheInstanceIsBusySaysSoAndEnds)
{
    first.setReadChannel(QProcess::StandardError);
    ASSERT_NO_FATAL_FAILURE(start(first, {}));
    const QByteArray shown = waitForStderr(first, "ulvo: first window shown");
    ASSERT_TRUE(shown.contains("ulvo: first window shown")) << shown.toStdString();
    const QString socket = scratch.filePath(QStringLiteral("runtime/ulvo-instance"));
    const ino_t listening = socketInode(socket);
    ASSERT_NE(listening, ino_t(0));
    QTRY_COMPARE(instanceFolders().size(), 1);
    const QStringList running = instanceFolders();
    // Its highlighter service, which a start that became an instance would have too.
    QTRY_VERIFY(!childProcessesOf(first.processId()).isEmpty());
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    // Started from a terminal and from the desktop (no terminal) at the same time.
    const QString late = project("late.ulvo");
    const QString other = project("other.ulvo");
    Terminal terminal;
    terminal.becomeStderrOf(terminalStart);
    QElapsedTimer waited;
    waited.start();
    ASSERT_NO_FATAL_FAILURE(start(terminalStart, {late}));
    desktopStart.setReadChannel(QProcess::StandardError);
    ASSERT_NO_FATAL_FAILURE(start(desktopStart, {other}));

    ASSERT_TRUE(terminalStart.waitForFinished(waitTimeoutMs + SingleInstance::kHandOverWaitMs));
    EXPECT_GE(waited.elapsed(), SingleInstance::kHandOverWaitMs) << "it waited for an answer";
    EXPECT_EQ(terminalStart.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(terminalStart.exitCode(), 1);
    const QByteArray told = terminal.written();
    EXPECT_TRUE(
        told.contains("ulvo: Ulvo is running but did not answer within 10 seconds. "
                      "\xe2\x80\x9c"
                      "late.ulvo\xe2\x80\x9d was not opened. Try again once Ulvo responds."))
        << told.toStdString();

    // Without a terminal the same words come in an alert, which waits for the user.
    const QByteArray alerted = waitForStderr(desktopStart, "ulvo: first window shown");
    EXPECT_TRUE(alerted.contains("\xe2\x80\x9c"
                                 "other.ulvo\xe2\x80\x9d was not opened."))
        << alerted.toStdString();
    EXPECT_TRUE(alerted.contains("ulvo: first window shown")) << alerted.toStdString();
    EXPECT_EQ(desktopStart.state(), QProcess::Running);
    EXPECT_EQ(childProcessesOf(desktopStart.processId()), QByteArray())
        << "no highlighter of its own";
    desktopStart.kill();
    EXPECT_TRUE(desktopStart.waitForFinished(waitTimeoutMs));

    // Neither became an instance: the socket is the first one's, and so is the only folder of
    // kept documents.
    EXPECT_EQ(socketInode(socket), listening);
    EXPECT_EQ(instanceFolders(), running);

    // Going on, the first instance takes the next start's file, and not the files whose starts
    // said they were not opened.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    const QString next = project("next.ulvo");
    ASSERT_NO_FATAL_FAILURE(start(laterStart, {next}));
    ASSERT_TRUE(laterStart.waitForFinished(waitTimeoutMs));
    EXPECT_EQ(laterStart.exitCode(), 0);
    QTRY_VERIFY(notes().contains(QFile::encodeName(next)));
    EXPECT_FALSE(notes().contains(QFile::encodeName(late)));
    EXPECT_FALSE(notes().contains(QFile::encodeName(other)));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A start that cannot take the data folder's lock, or cannot reach the instance that holds it,
// ends at once and says why, naming the lock file: it never runs beside the holder.
TEST_F(SingleInstanceProgramTest, AStartThatCannotUseTheDataFolderSaysWhyAndEnds)
{
    const QString data = scratch.filePath(QStringLiteral("data/Ulvo/Ulvo"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString lock = QDir(data).filePath(QStringLiteral("instance.lock"));
    const QString file = project("late.ulvo");
    const QByteArray notOpened = "\xe2\x80\x9c"
                                 "late.ulvo\xe2\x80\x9d was not opened.";
    const QString lockNamed = QStringLiteral("“%1”").arg(lock);
    struct Row
    {
        const char *name;
        std::function<void()> arrange;
        QString says;
    };
    // An instance of this data folder that listens nowhere, as one started without a runtime
    // folder does, and a lock taken by some other program.
    std::optional<SingleInstance> instance;
    posix::UniqueFd strangersLock;
    const Row rows[] = {
        {"the lock is a folder", [&] { ASSERT_TRUE(QDir().mkdir(lock)); },
         QStringLiteral("Ulvo cannot lock its data folder: %1 is a folder.").arg(lockNamed)},
        {"another program holds the lock",
         [&] {
             strangersLock.reset(
                 ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
             ASSERT_EQ(::flock(strangersLock.get(), LOCK_EX | LOCK_NB), 0);
         },
         QStringLiteral("Another process, not Ulvo, holds the lock of Ulvo's data folder, %1.")
             .arg(lockNamed)},
        {"no runtime folder to reach the instance by",
         [&] {
             ASSERT_EQ(instance.emplace(std::nullopt, lock).start({}, 0),
                       SingleInstance::Start::Running);
             environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
         },
         QStringLiteral("Ulvo is running, but it cannot be reached without a runtime folder "
                        "(XDG_RUNTIME_DIR).")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(row.arrange());
        Terminal terminal;
        QProcess refused;
        terminal.becomeStderrOf(refused);
        ASSERT_NO_FATAL_FAILURE(start(refused, {file}));
        ASSERT_TRUE(refused.waitForFinished(waitTimeoutMs));
        EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(refused.exitCode(), 1);
        const QString told = QString::fromUtf8(terminal.written());
        EXPECT_TRUE(told.contains(QStringLiteral("ulvo: ") + row.says + QLatin1Char(' ') +
                                  QString::fromUtf8(notOpened)))
            << told.toStdString();
        EXPECT_TRUE(instanceFolders().isEmpty()) << "it kept no documents in the data folder";
        EXPECT_FALSE(QFile::exists(scratch.filePath(QStringLiteral("runtime/ulvo-instance"))));
        strangersLock.reset();
        QDir().rmdir(lock);
    }
}

// A data folder that this user cannot write needs no lock, as no program of theirs can change
// it: the program runs, says once what it will not keep, and takes later starts' files as any
// instance does. A problem of the lock itself still stops a start there.
TEST_F(SingleInstanceProgramTest, ADataFolderThatCannotBeWrittenKeepsNothingAndTheProgramRuns)
{
    const QString parent = scratch.filePath(QStringLiteral("data/Ulvo"));
    const QString data = QDir(parent).filePath(QStringLiteral("Ulvo"));
    const QString lock = QDir(data).filePath(QStringLiteral("instance.lock"));
    const QString notice = QStringLiteral("ulvo: Ulvo's data folder “%1” cannot be written, so "
                                          "settings, recovery and cookies will not be kept in "
                                          "this session.")
                               .arg(data);
    const auto keptBefore = [&] {
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(GlobalSettings(makeDefaultGlobalOptions())
                        .write(QDir(data).filePath(QStringLiteral("settings.json"))));
        QFile cookies(QDir(data).filePath(QStringLiteral("cookies.dat")));
        ASSERT_TRUE(cookies.open(QIODevice::WriteOnly));
        cookies.write("example.com\tFALSE\t/\tFALSE\t0\tkept\t1\n");
    };
    struct Row
    {
        const char *name;
        std::function<void()> arrange;
        // The folder that loses its write permission once arranged.
        QString readOnly;
        enum { runsWithoutTheLock, runsWithTheLock, refused } outcome;
        QString says;
    };
    const Row rows[] = {
        {"a read-only data folder", keptBefore, data, Row::runsWithoutTheLock, notice},
        {"a lock file left writable in it",
         [&] {
             keptBefore();
             QFile file(lock);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         data, Row::runsWithTheLock, notice},
        {"a data folder that could not be made", [&] { ASSERT_TRUE(QDir().mkpath(parent)); },
         parent, Row::runsWithoutTheLock, notice},
        {"a link in the lock's place",
         [&] {
             ASSERT_TRUE(QDir().mkpath(data));
             ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("elsewhere")), lock));
         },
         data, Row::refused,
         QStringLiteral("ulvo: Ulvo cannot lock its data folder: “%1” is a symbolic link.")
             .arg(lock)},
    };
    const QString late = project("late.ulvo");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QDir(parent).removeRecursively());
        ASSERT_NO_FATAL_FAILURE(row.arrange());
        const QMap<QString, QByteArray> before = contentsOf(parent);
        struct ReadOnly
        {
            explicit ReadOnly(const QString &path) : folder(QFile::encodeName(path))
            {
                EXPECT_EQ(::chmod(folder.constData(), 0500), 0);
            }
            ~ReadOnly() { ::chmod(folder.constData(), 0700); }
            const QByteArray folder;
        } readOnly(row.readOnly);
        const std::optional<QStringList> command = withoutWriteAccessTo(row.readOnly);
        if (!command)
            GTEST_SKIP() << "this user writes to folders whatever their mode, and no user "
                            "namespace can be made here to start the program without that";
        runUnder = *command;

        QProcess started;
        started.setReadChannel(QProcess::StandardError);
        // Refused from a terminal, the start says why there and waits for no alert.
        Terminal terminal;
        if (row.outcome == Row::refused)
            terminal.becomeStderrOf(started);
        ASSERT_NO_FATAL_FAILURE(start(started, {}));
        if (row.outcome == Row::refused) {
            ASSERT_TRUE(started.waitForFinished(waitTimeoutMs));
            EXPECT_EQ(started.exitCode(), 1);
            const QString told = QString::fromUtf8(terminal.written());
            EXPECT_TRUE(told.contains(row.says)) << told.toStdString();
        } else {
            const QString told =
                QString::fromUtf8(waitForStderr(started, "ulvo: first window shown"));
            EXPECT_TRUE(told.contains(QStringLiteral("ulvo: first window shown")))
                << told.toStdString();
            EXPECT_EQ(told.count(row.says), 1) << told.toStdString();
            EXPECT_EQ(lockIsHeld(lock), row.outcome == Row::runsWithTheLock);
            QProcess handing;
            ASSERT_NO_FATAL_FAILURE(start(handing, {late}));
            ASSERT_TRUE(handing.waitForFinished(waitTimeoutMs));
            EXPECT_EQ(handing.exitCode(), 0) << "the running program took the file";
            EXPECT_EQ(started.state(), QProcess::Running);
            started.kill();
            ASSERT_TRUE(started.waitForFinished(waitTimeoutMs));
        }
        EXPECT_EQ(contentsOf(parent), before) << "nothing changed in the data folder";
        runUnder.clear();
    }
}

} // namespace
} // namespace ulvo::test
