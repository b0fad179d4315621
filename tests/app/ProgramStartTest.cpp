#include "PrivateProgram.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The program as a user starts it, with private folders, up to its untitled window's first
// paint. A program that shows no web page must not have mapped the web engine or its toolkit.
TEST(ProgramStart, AnIdleWindowHasNotMappedTheWebEngine)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto privateEnvironment = ulvo::test::privateProgramEnvironment(scratch);
    ASSERT_TRUE(privateEnvironment);
    QProcessEnvironment environment = *privateEnvironment;
    environment.insert(QStringLiteral("ULVO_REPORT_FIRST_WINDOW"), QStringLiteral("1"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ULVO_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray output;
    while (!output.contains("ulvo: first window shown") && program.waitForReadyRead(60000))
        output += program.readAllStandardError();
    ASSERT_TRUE(output.contains("ulvo: first window shown")) << output.toStdString();

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"ulvo-webengine", "libwebkit2gtk", "libgtk-3"})
        EXPECT_FALSE(mapped.contains(library)) << library;

    program.kill();
    EXPECT_TRUE(program.waitForFinished(30000));
}

} // namespace
