#include "app/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    EXPECT_FALSE(next.handOver({QStringLiteral("/tmp/a.ulvo")}, 200));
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
    EXPECT_FALSE(instance.handOver({QStringLiteral("x")}, 200));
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

} // namespace
} // namespace ulvo::test
