#pragma once

#include "platform/posix/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ulvo {

// One run of a user script as a child process: the file open as `executable` is run through that
// descriptor (what was checked is what runs, whatever its name points to meanwhile), with an
// argument list (never a shell command line; a file without "#!" runs through /bin/sh, as execvp
// runs it), in its keeper's process group (apart from the application's), with default signal dispositions, an empty signal mask
// and standard input from /dev/null. Standard output and standard error share one pipe, read
// while the script runs and kept up to `outputLimit` bytes. The child gets no other descriptor of
// the application; an interpreter reads the script from descriptor 3 (/proc/self/fd/3, which it
// sees as the script's path).
//
// Runs on the calling thread, which it blocks (it polls; no event loop is needed). The script
// runs under a keeper process (posix::KeptProcess) that adopts every process the script starts,
// also one that leaves its process group or session. The run ends when the script exits, even if
// a background child of it still holds the pipe; whatever the script left running is then ended
// (SIGTERM, SIGKILL after a grace period), as it is when `shouldStop` answers true, and the run
// returns once none of it is left. When the application exits, the keepers of scripts still
// running end them. A script that kills its keeper takes only the keeper: the run then ends the
// keeper's group at once, with the script and what it started in it.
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

    // Nothing when the process could not be started; `error` then says why. `path` is what the
    // program sees as its name.
    static std::optional<Outcome> run(const posix::UniqueFd &executable, const QString &path,
                                      const QStringList &arguments,
                                      const std::function<bool()> &shouldStop, QString &error,
                                      qsizetype outputLimit = defaultOutputLimit);
};

} // namespace ulvo
