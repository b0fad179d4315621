#include "app/SingleInstance.h"

#include <QDir>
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
// never replaces a socket somebody listens on, never runs without the lock, and says why it
// ended.
TEST(SingleInstanceTest, AStartBecomesTheInstanceOnlyWhenNoneRuns)
{
    struct Row
    {
        const char *name;
        bool socketFolder;
        // What is at the socket path: nothing, a socket left by a killed instance, or a listener
        // that does not answer (a busy instance).
        enum { nothing, stale, silent } socket;
        // What is at the lock's path: nothing held; the lock of an instance (one quitting, its
        // socket already gone, or one started without a runtime folder); the lock of another
        // program; a folder; a symbolic link to a file elsewhere.
        enum { free, instance, stranger, folder, link } lock;
        SingleInstance::Start expected;
        // What the refusal says first, "%1" standing for the lock's path.
        const char *says;
    };
    const Row rows[] = {
        {"nothing there", true, Row::nothing, Row::free, SingleInstance::Start::Running, ""},
        {"a socket a crash left", true, Row::stale, Row::free, SingleInstance::Start::Running, ""},
        {"a busy instance", true, Row::silent, Row::instance, SingleInstance::Start::Busy,
         "Ulvo is running but did not answer within 10 seconds."},
        {"an instance quitting", true, Row::nothing, Row::instance, SingleInstance::Start::Busy,
         "Ulvo is running but did not answer within 10 seconds."},
        {"no runtime folder, an instance runs", false, Row::nothing, Row::instance,
         SingleInstance::Start::Unreachable,
         "Ulvo is running, but it cannot be reached without a runtime folder (XDG_RUNTIME_DIR)."},
        {"no runtime folder, none runs", false, Row::nothing, Row::free,
         SingleInstance::Start::Running, ""},
        {"another program holds the lock", true, Row::nothing, Row::stranger,
         SingleInstance::Start::LockHeldElsewhere,
         "Another process, not Ulvo, holds the lock of Ulvo's data folder, “%1”."},
        {"another program holds it, no runtime folder", false, Row::nothing, Row::stranger,
         SingleInstance::Start::LockHeldElsewhere,
         "Another process, not Ulvo, holds the lock of Ulvo's data folder, “%1”."},
        {"the lock is a folder", true, Row::nothing, Row::folder,
         SingleInstance::Start::LockUnavailable,
         "Ulvo cannot lock its data folder: “%1” is a folder."},
        {"the lock is a symbolic link", true, Row::nothing, Row::link,
         SingleInstance::Start::LockUnavailable,
         "Ulvo cannot lock its data folder: “%1” is a symbolic link."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ulvo-instance"));
        const QString lock = folder.filePath(QStringLiteral("instance.lock"));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        posix::UniqueFd listener;
        if (row.socket != Row::nothing)
            listener = boundSocket(path, row.socket == Row::silent);
        if (row.socket == Row::stale)
            listener.reset();
        // An instance of this data folder that listens nowhere holds its lock as every instance
        // does.
        std::optional<SingleInstance> holder;
        posix::UniqueFd strangersLock;
        switch (row.lock) {
        case Row::free:
            break;
        case Row::instance:
            ASSERT_EQ(holder.emplace(std::nullopt, lock).start({}, 0),
                      SingleInstance::Start::Running);
            break;
        case Row::stranger:
            strangersLock.reset(
                ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::flock(strangersLock.get(), LOCK_EX | LOCK_NB), 0);
            break;
        case Row::folder:
            ASSERT_TRUE(QDir().mkdir(lock));
            break;
        case Row::link:
            ASSERT_TRUE(QFile::link(elsewhere, lock));
            break;
        }
        const ino_t before = inodeOf(path);

        SingleInstance instance(row.socketFolder ? std::optional(path) : std::nullopt, lock);
        const auto outcome = instance.start({QStringLiteral("/tmp/a.ulvo")}, 300);
        EXPECT_EQ(outcome, row.expected);
        if (row.expected == SingleInstance::Start::Running) {
            EXPECT_FALSE(lockIsFree(lock));
            if (row.socketFolder) {
                QLocalSocket probe;
                probe.connectToServer(path);
                EXPECT_TRUE(probe.waitForConnected(waitTimeoutMs));
            }
            continue;
        }
        // Nothing of the running instance, nor what is in the lock's place, was touched.
        EXPECT_EQ(inodeOf(path), before);
        EXPECT_FALSE(QFile::exists(elsewhere)) << "nothing made through the link";
        const QString told = instance.refusalText(outcome, {QStringLiteral("/tmp/a.ulvo")});
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(row.says).arg(lock) +
                                    QStringLiteral(" “a.ulvo” was not opened. ")))
            << told.toStdString();
        if (row.lock == Row::instance || row.lock == Row::stranger) {
            holder.reset();
            strangersLock.reset();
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
