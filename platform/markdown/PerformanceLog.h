#pragma once

#include <QLoggingCategory>
#include <QString>

namespace ulvo {

// A timer with which the markdown renderer's stages write timing lines to a log category. It
// is switched on per process by an environment variable (present with any value, empty
// included); while off, every call costs one flag test and writes nothing.
class PerformanceLog
{
public:
    using Category = const QLoggingCategory &(*)();

    PerformanceLog(const char *environmentKey, QString identifier, Category log);

    bool isEnabled() const { return m_enabled; }

    void start();
    void mark(const QString &label);
    void finish();

private:
    static double now();

    double m_timer = 0; // seconds since 2001-01-01; 0 while no measurement runs
    bool m_enabled;
    Category m_log;
    QString m_identifier;
};

// Categories of the renderer's diagnostics. Timing lines are info messages, on by default, so
// the environment switches alone show them.
const QLoggingCategory &lcMarkdownRendererPerformance();
const QLoggingCategory &lcMarkdownLineProcessorPerformance();
const QLoggingCategory &lcMarkdownTokeniser();
const QLoggingCategory &lcMarkdownTokeniserPerformance();
// Scanner records are off by default (enable "ulvo.markdown.scanner.info" in QT_LOGGING_RULES):
// one of them is written for every too-short tag run, which would flood the terminal.
const QLoggingCategory &lcMarkdownScanner();
const QLoggingCategory &lcMarkdownScannerPerformance();

} // namespace ulvo
