#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The program as a user starts it, with private folders, up to its untitled window's first
// paint. A program that shows no web page must not have mapped the web engine or its toolkit.
TEST(ProgramStart, AnIdleWindowHasNotMappedTheWebEngine)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &[variable, folder] : folders) {
        ASSERT_TRUE(QDir(scratch.path()).mkdir(QLatin1String(folder)));
        environment.insert(QLatin1String(variable), scratch.filePath(QLatin1String(folder)));
    }
    ASSERT_EQ(
        ::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("runtime"))).constData(), 0700),
        0);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
