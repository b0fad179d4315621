/*
 * Measures elapsed time and writes it to the log category given to the constructor. The
 * environment is read once, on construction, so a timer stays on or off for its lifetime. start()
 * notes the time, mark() reports what has passed since without resetting it, and finish() reports
 * the total and clears the timer.
 */
#include "platform/markdown/PerformanceLog.h"

#include <chrono>

namespace ulvo {

Q_LOGGING_CATEGORY(lcMarkdownRendererPerformance, "ulvo.markdown.renderer.performance", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMarkdownLineProcessorPerformance, "ulvo.markdown.lineprocessor.performance",
                   QtInfoMsg)
Q_LOGGING_CATEGORY(lcMarkdownTokeniser, "ulvo.markdown.tokeniser.tokenising", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMarkdownTokeniserPerformance, "ulvo.markdown.tokeniser.performance", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMarkdownScanner, "ulvo.markdown.scanner", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMarkdownScannerPerformance, "ulvo.markdown.scanner.performance", QtInfoMsg)

PerformanceLog::PerformanceLog(const char *environmentKey, QString identifier, Category log)
    : m_enabled(qEnvironmentVariableIsSet(environmentKey)), m_log(log),
      m_identifier(std::move(identifier))
{}

double PerformanceLog::now()
{
    // Seconds since 1 January 2001, the reference date of the timestamps this log has always
    // printed.
    constexpr double referenceDateOffset = 978307200.0;
    // Unix time counts from 1970, so a clock reading of 978307260 becomes 60.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDateOffset;
}

void PerformanceLog::start()
{
    if (!m_enabled)
        return;
    m_timer = now();
    qCInfo(m_log).noquote() << QStringLiteral("--- TIMER %1 began").arg(m_identifier);
}

void PerformanceLog::mark(const QString &label)
{
    if (!m_enabled)
        return;
    // A mark() without start() begins the measurement itself and so reports close to zero seconds.
    if (m_timer == 0)
        start();
    // The label is filled in last, so a percent sequence in it stays as written.
    qCInfo(m_log).noquote() << QStringLiteral("TIMER %1: %2 %3")
                                   .arg(m_identifier)
                                   .arg(now() - m_timer, 0, 'f', 6)
                                   .arg(label);
}

void PerformanceLog::finish()
{
    if (!m_enabled)
        return;
    qCInfo(m_log).noquote() << QStringLiteral("--- TIMER %1 finished. Total time: %2")
                                   .arg(m_identifier)
                                   .arg(now() - m_timer, 0, 'f', 6);
    // Lets a later mark() begin a new measurement instead of counting from this one.
    m_timer = 0;
}

} // namespace ulvo
