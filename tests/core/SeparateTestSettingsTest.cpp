#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

namespace {

const QString probeKey = QStringLiteral("separateTestSettings/probe");
const char probeVariable[] = "ULVO_SETTINGS_PROBE";

} // namespace

// CTest runs tests side by side, each in a process of its own. A setting that one test writes
// for a moment (and removes when done) must never be what another test reads: the probe below
// runs as a test process of its own while this one holds the setting.
TEST(SeparateTestSettings, ASettingWrittenByOneTestIsNotSeenByAnother)
{
    QSettings().setValue(probeKey, QStringLiteral("written by another test"));
    QSettings().sync();

    QProcess probe;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=SeparateTestSettings.ProbeSeesNoOtherTestsSetting")});
    ASSERT_TRUE(probe.waitForFinished(ulvo::test::waitTimeoutMs));
    const QString output = QString::fromLocal8Bit(probe.readAll());
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();

    QSettings().remove(probeKey);
}

TEST(SeparateTestSettings, ProbeSeesNoOtherTestsSetting)
{
    if (!qEnvironmentVariableIsSet(probeVariable))
        GTEST_SKIP() << "run by ASettingWrittenByOneTestIsNotSeenByAnother";
    EXPECT_FALSE(QSettings().contains(probeKey))
        << QSettings().value(probeKey).toString().toStdString();
}
