#pragma once

#include <QString>

#include <sys/types.h>

namespace ulvo {

// A child process that holds one end of a socket pair as descriptor 3 and is told so on its
// command line. Started with posix_spawn rather than QProcess: callers are worker threads without
// an event loop, and only the one socket end may cross into the child.
class ServiceProcess
{
public:
    static constexpr int childSocketFd = 3;

    ServiceProcess() = default;
    ServiceProcess(ServiceProcess &&other) noexcept;
    ServiceProcess &operator=(ServiceProcess &&other) noexcept;
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;
    // Reaps the child, killing it if it has not ended within a short grace period.
    ~ServiceProcess();

    // Starts `executable --socket-fd 3` with `socketFd` as its descriptor 3; `stdoutFd`, when not
    // -1, becomes its standard output. An invalid process when the start fails.
    static ServiceProcess spawn(const QString &executable, int socketFd, int stdoutFd = -1);

    bool isValid() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits for the child to end by itself for up to `graceMs`, then kills it; returns its exit
    // status as waitpid gives it, or -1 when there is no child.
    int reap(int graceMs);

private:
    explicit ServiceProcess(pid_t pid) : m_pid(pid) {}
    pid_t m_pid = -1;
};

} // namespace ulvo
