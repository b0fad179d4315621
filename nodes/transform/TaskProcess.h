#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ulvo {

// One run of a user script as a child process: started with posix_spawn and an argument list
// (never a shell command line; a file without "#!" runs as execvp runs it, through /bin/sh), in a
// process group of its own, with default signal dispositions, an empty signal mask and standard
// input from /dev/null. Standard output and standard error share one pipe, read while the
// script runs and kept up to `outputLimit` bytes.
//
// Runs on the calling thread, which it blocks (it polls; no event loop is needed). The run ends
// when the script exits, even if a background child of it still holds the pipe. When
// `shouldStop` answers true the whole process group gets SIGTERM, then SIGKILL after a grace
// period, and is reaped.
class TaskProcess
{
public:
    struct Outcome
    {
        QByteArray output;
        // Output past the limit was dropped.
        bool truncated = false;
        // The exit status, or the terminating signal's number when `signaled`.
        int status = 0;
        bool signaled = false;
        bool stopped = false;
    };

    static constexpr qsizetype defaultOutputLimit = 16 * 1024 * 1024;

    // Nothing when the process could not be started; `error` then says why.
    static std::optional<Outcome> run(const QString &program, const QStringList &arguments,
                                      const std::function<bool()> &shouldStop, QString &error,
                                      qsizetype outputLimit = defaultOutputLimit);
};

} // namespace ulvo
