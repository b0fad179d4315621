/*
 * Checks that a performance log is silent without its environment variable and writes start, mark
 * and finish lines with it. The fixture captures messages through a Qt handler that keeps the test
 * category's lines.
 */
#include "platform/markdown/PerformanceLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace ulvo;

namespace {

Q_LOGGING_CATEGORY(lcTestPerformance, "ulvo.test.performance", QtInfoMsg)

QStringList g_lines;

// Takes messages of one category, so output from elsewhere cannot change the line count.
void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("ulvo.test.performance"))
        g_lines << message;
}

class PerformanceLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        // The handler is global, so the previous one is remembered for TearDown().
        m_previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // Removed here too, so a variable set by one test does not switch on logging in the next.
        qunsetenv("UlvoTestPerformanceLogging");
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(PerformanceLogTest, WritesNothingWithoutItsVariable)
{
    // The variable may already be set in the environment the tests run in.
    qunsetenv("UlvoTestPerformanceLogging");
    PerformanceLog log("UlvoTestPerformanceLogging", QStringLiteral("Id"), lcTestPerformance);
    log.start();
    log.mark(QStringLiteral("x"));
    log.finish();
    EXPECT_FALSE(log.isEnabled());
    EXPECT_TRUE(g_lines.isEmpty());
}

TEST_F(PerformanceLogTest, AnEmptyValueSwitchesItOnAndMarkStartsAMeasurement)
{
    qputenv("UlvoTestPerformanceLogging", "");
    PerformanceLog log("UlvoTestPerformanceLogging", QStringLiteral("Id"), lcTestPerformance);
    log.mark(QStringLiteral("first"));
    log.finish();
    // The measurement ended with finish(), so this mark opens a new one, which makes five lines.
    log.mark(QStringLiteral("second"));

    ASSERT_EQ(g_lines.size(), 5) << g_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(g_lines[0], QStringLiteral("--- TIMER Id began"));
    const QRegularExpression markLine(QStringLiteral("^TIMER Id: (\\d+\\.\\d{6}) first$"));
    const auto match = markLine.match(g_lines[1]);
    ASSERT_TRUE(match.hasMatch()) << g_lines[1].toStdString();
    // Under one second shows that time is counted from the start of the measurement.
    EXPECT_LT(match.captured(1).toDouble(), 1.0);
    EXPECT_TRUE(g_lines[2].startsWith(QStringLiteral("--- TIMER Id finished. Total time: ")));
    EXPECT_EQ(g_lines[3], QStringLiteral("--- TIMER Id began"));
    EXPECT_TRUE(g_lines[4].endsWith(QStringLiteral(" second")));
}
