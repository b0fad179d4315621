#include "app/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ulvo::test {
namespace {

TEST(SingleInstanceTest, ASecondProcessHandsItsArgumentsOver)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("ulvo-instance"));
    // A socket file left by an instance that ended abruptly is taken over.
    QFile(path).open(QIODevice::WriteOnly);
    SingleInstance instance(path);
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);

    QProcess client;
    client.start(QStringLiteral(ULVO_INSTANCE_CLIENT), {path, QStringLiteral("/tmp/project.ulvo"),
                                                        QStringLiteral("ulvo://example/?id=a")});
    QTRY_COMPARE(received.size(), 1);
    EXPECT_EQ(
        received.first().first().toStringList(),
        (QStringList{QStringLiteral("/tmp/project.ulvo"), QStringLiteral("ulvo://example/?id=a")}));
    QTRY_COMPARE(client.state(), QProcess::NotRunning);
    EXPECT_EQ(client.exitCode(), 0);

    // A second listener on the same path is refused while the first answers.
    SingleInstance second(path);
    EXPECT_FALSE(second.listen());
}

// Quitting releases the socket before the windows are torn down: a start in that time becomes the
// new instance instead of waiting on one that no longer answers.
TEST(SingleInstanceTest, AReleasedInstanceLetsTheNextStartListen)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("ulvo-instance"));
    SingleInstance quitting(path);
    ASSERT_TRUE(quitting.listen());
    quitting.release();
    EXPECT_FALSE(QFile::exists(path));

    SingleInstance next(path);
    EXPECT_EQ(next.handOver({QStringLiteral("/tmp/a.ulvo")}, 200),
              SingleInstance::HandOver::NobodyListens);
    ASSERT_TRUE(next.listen());
    QSignalSpy received(&next, &SingleInstance::argumentsReceived);
    QProcess client;
    client.start(QStringLiteral(ULVO_INSTANCE_CLIENT), {path, QStringLiteral("/tmp/b.ulvo")});
    QTRY_COMPARE(received.size(), 1);
    QTRY_COMPARE(client.state(), QProcess::NotRunning);
    EXPECT_EQ(client.exitCode(), 0);
    quitting.release(); // twice is harmless, and leaves the new instance's socket alone
    EXPECT_TRUE(QFile::exists(path));
}

TEST(SingleInstanceTest, NobodyListeningMeansNoHandOver)
{
    QTemporaryDir runtime;
    SingleInstance instance(runtime.filePath(QStringLiteral("ulvo-instance")));
    EXPECT_EQ(instance.handOver({QStringLiteral("x")}, 200),
              SingleInstance::HandOver::NobodyListens);
}

TEST(SingleInstanceTest, OversizedAndMalformedFramesAreDropped)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("ulvo-instance"));
    SingleInstance instance(path);
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);
    for (const QByteArray &frame :
         {QByteArray("\xff\xff\xff\xff", 4), QByteArray("\0\0\0\x05[1,2]", 9)}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(frame);
        socket.waitForBytesWritten(1000);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }
    EXPECT_EQ(received.size(), 0);
}

// A socket bound at `path`; listening, it is an instance that never answers: its queue takes
// connections and nobody accepts them. Closed unlistened, it is what a killed instance leaves.
posix::UniqueFd boundSocket(const QString &path, bool listening)
{
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd.get(), 8), 0);
    }
    return fd;
}

// Whether another process (or descriptor) could take the lock now.
bool lockIsFree(const QString &path)
{
    const posix::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

ino_t inodeOf(const QString &path)
{
    struct stat facts = {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_ino : 0;
}

// A start becomes the instance only with the data folder's lock and no instance answering; it
// never replaces a socket somebody listens on, and gives up after its wait.
TEST(SingleInstanceTest, AStartBecomesTheInstanceOnlyWhenNoneRuns)
{
    struct Row
    {
        const char *name;
        bool socketFolder;
        // What is at the socket path: nothing, a socket left by a killed instance, or a listener
        // that does not answer (a busy instance).
        enum { nothing, stale, silent } socket;
        // Whether another process holds the lock: an instance quitting (its socket already
        // gone), or one started without a runtime folder.
        bool lockHeld;
        SingleInstance::Start expected;
    };
    const Row rows[] = {
        {"nothing there", true, Row::nothing, false, SingleInstance::Start::Running},
        {"a socket a crash left", true, Row::stale, false, SingleInstance::Start::Running},
        {"a busy instance", true, Row::silent, true, SingleInstance::Start::Busy},
        {"an instance quitting", true, Row::nothing, true, SingleInstance::Start::Busy},
        {"no runtime folder, an instance runs", false, Row::nothing, true,
         SingleInstance::Start::Busy},
        {"no runtime folder, none runs", false, Row::nothing, false,
         SingleInstance::Start::Running},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ulvo-instance"));
        const QString lock = folder.filePath(QStringLiteral("instance.lock"));
        posix::UniqueFd listener;
        if (row.socket != Row::nothing)
            listener = boundSocket(path, row.socket == Row::silent);
        if (row.socket == Row::stale)
            listener.reset();
        posix::UniqueFd holder;
        if (row.lockHeld) {
            holder.reset(
                ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
        }
        const ino_t before = inodeOf(path);

        SingleInstance instance(row.socketFolder ? std::optional(path) : std::nullopt, lock);
        EXPECT_EQ(instance.start({QStringLiteral("/tmp/a.ulvo")}, 300), row.expected);
        if (row.expected == SingleInstance::Start::Running) {
            EXPECT_FALSE(lockIsFree(lock));
            if (row.socketFolder) {
                QLocalSocket probe;
                probe.connectToServer(path);
                EXPECT_TRUE(probe.waitForConnected(waitTimeoutMs));
            }
        } else {
            // Nothing of the running instance was touched.
            EXPECT_EQ(inodeOf(path), before);
            holder.reset();
            EXPECT_TRUE(lockIsFree(lock));
        }
    }
}

// The instance answers a hand-over only from its event loop. A start that gave up waiting before
// that has told its user the file was not opened: the instance must not open it later.
TEST(SingleInstanceTest, ArgumentsOfAStartThatGaveUpAreNotTaken)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("ulvo-instance"));
    SingleInstance instance(path);
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);

    // This thread does not run its event loop while it waits for the process: a busy instance.
    QProcess gaveUp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ULVO_HAND_OVER_WAIT_MS"), QStringLiteral("300"));
    gaveUp.setProcessEnvironment(environment);
    gaveUp.start(QStringLiteral(ULVO_INSTANCE_CLIENT), {path, QStringLiteral("/tmp/late.ulvo")});
    ASSERT_TRUE(gaveUp.waitForFinished(waitTimeoutMs));
    EXPECT_EQ(gaveUp.exitCode(), 3) << "busy";

    // The instance is free again: the next start's file opens, and only that.
    QProcess next;
    next.start(QStringLiteral(ULVO_INSTANCE_CLIENT), {path, QStringLiteral("/tmp/next.ulvo")});
    QTRY_COMPARE(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(),
              QStringList{QStringLiteral("/tmp/next.ulvo")});
    QTRY_COMPARE(next.state(), QProcess::NotRunning);
    EXPECT_EQ(next.exitCode(), 0);
}

} // namespace
} // namespace ulvo::test
