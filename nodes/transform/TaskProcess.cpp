#include "nodes/transform/TaskProcess.h"

#include "platform/posix/SpawnBuilder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvo {

namespace {

using Clock = std::chrono::steady_clock;

// How often a running script is checked for its end and for Stop.
constexpr int pollMilliseconds = 50;
// How long what is left of a script's group may take to end after SIGTERM before it gets SIGKILL.
constexpr std::chrono::milliseconds terminateGrace{2000};
// How long SIGKILLed processes may take to go; a process stuck in the kernel is not waited for
// longer.
constexpr std::chrono::milliseconds killWait{10000};
// The descriptor the child runs the script through.
constexpr int scriptFd = 3;

class RunningGroups;
RunningGroups &runningGroups();

// Process groups of scripts that are running, killed when the application exits. A process left
// running would outlive the run that started it and keep whatever it holds. Never destroyed: a
// runner thread may still end its run while the process exits.
class RunningGroups
{
public:
    RunningGroups()
    {
        if (std::atexit([] { runningGroups().killAll(); }) != 0)
            qWarning("Scripts still running when the application exits will not be ended");
    }

    void add(pid_t group)
    {
        std::lock_guard lock(m_mutex);
        m_groups.insert(group);
    }
    void remove(pid_t group)
    {
        std::lock_guard lock(m_mutex);
        m_groups.erase(group);
    }
    void killAll()
    {
        std::lock_guard lock(m_mutex);
        for (const pid_t group : m_groups)
            (void)::kill(-group, SIGKILL);
    }

private:
    std::mutex m_mutex;
    std::set<pid_t> m_groups;
};

RunningGroups &runningGroups()
{
    static RunningGroups *groups = new RunningGroups;
    return *groups;
}

// Whether a process of `group` still runs. Zombies do not count: a background child whose parent
// is gone waits for whoever adopted it to reap it, which may never happen in a container.
bool groupRuns(pid_t group)
{
    if (::kill(-group, 0) != 0 && errno == ESRCH)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything, so fields count from
        // its last ")".
        const QByteArray line = stat.read(1024);
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z" &&
            fields.at(0) != "X")
            return true;
    }
    return false;
}

// Whether the leader has ended, without reaping it: while it is not reaped its id stays taken,
// so signalling its group cannot reach an unrelated process that got the id meanwhile.
bool leaderEnded(pid_t pid)
{
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true;
    }
}

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return status;
}

} // namespace

std::optional<TaskProcess::Outcome> TaskProcess::run(const posix::UniqueFd &executable,
                                                     const QString &path,
                                                     const QStringList &arguments,
                                                     const std::function<bool()> &shouldStop,
                                                     QString &error, qsizetype outputLimit)
{
    posix::Pipe pipe = posix::makePipe();
    if (!pipe.ok()) {
        error = posix::errorText(pipe.error);
        return std::nullopt;
    }

    const QByteArray script = posix::SpawnBuilder::descriptorPath(scriptFd);
    QList<QByteArray> argv{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        argv.append(argument.toUtf8());
    const auto start = [&](const QByteArray &program, const QList<QByteArray> &argv) {
        posix::SpawnBuilder spawn(program, argv);
        spawn.openInChild(STDIN_FILENO, "/dev/null", O_RDONLY)
            .passFd(pipe.writeEnd.get(), STDOUT_FILENO)
            .passFd(pipe.writeEnd.get(), STDERR_FILENO)
            .passFd(executable.get(), scriptFd)
            // In a group of its own so that ending the run reaches the children it starts too.
            .newProcessGroup()
            .cleanSignals();
        return spawn.start();
    };
    posix::SpawnResult started = start(script, argv);
    if (started.error == ENOEXEC) {
        // No "#!" line and no binary format the kernel knows: a shell script, as execvp has it.
        argv[0] = script;
        argv.prepend(QByteArrayLiteral("/bin/sh"));
        started = start(QByteArrayLiteral("/bin/sh"), argv);
    }
    pipe.writeEnd.reset();
    if (!started.ok()) {
        error = posix::errorText(started.error);
        return std::nullopt;
    }
    const pid_t pid = started.pid;
    runningGroups().add(pid);
    const int flags = ::fcntl(pipe.readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        // A blocking read would hold the run for as long as a background child keeps the pipe.
        error = posix::errorText(errno);
        (void)::kill(-pid, SIGKILL);
        reap(pid);
        runningGroups().remove(pid);
        return std::nullopt;
    }

    Outcome outcome;
    bool pipeOpen = true;
    char buffer[65536];
    const auto drain = [&] {
        while (pipeOpen) {
            const ssize_t count = ::read(pipe.readEnd.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                pipeOpen = count < 0 && errno == EAGAIN;
                return;
            }
            const qsizetype room = outputLimit - outcome.output.size();
            if (count > room)
                outcome.truncated = true;
            outcome.output.append(buffer, std::min<qsizetype>(count, room));
        }
    };
    const auto wait = [&](int milliseconds) {
        pollfd entry{pipe.readEnd.get(), POLLIN, 0};
        if (::poll(&entry, pipeOpen ? 1 : 0, milliseconds) > 0)
            drain();
    };
    // Waits until no process of the group runs, reading what they write, or until `deadline`.
    const auto groupEnds = [&](Clock::time_point deadline) {
        while (groupRuns(pid)) {
            if (Clock::now() >= deadline)
                return false;
            wait(10);
        }
        return true;
    };

    while (!leaderEnded(pid)) {
        wait(pollMilliseconds);
        if (shouldStop && shouldStop()) {
            outcome.stopped = true;
            break;
        }
    }
    // The script has ended or is being stopped: what is left of its group goes with it.
    if (groupRuns(pid)) {
        (void)::kill(-pid, SIGTERM);
        if (!groupEnds(Clock::now() + terminateGrace)) {
            (void)::kill(-pid, SIGKILL);
            (void)groupEnds(Clock::now() + killWait);
        }
    }
    const int status = reap(pid);
    runningGroups().remove(pid);
    // What the script wrote before it ended.
    drain();
    if (WIFSIGNALED(status)) {
        outcome.signaled = true;
        outcome.status = WTERMSIG(status);
    } else {
        outcome.status = WEXITSTATUS(status);
    }
    return outcome;
}

} // namespace ulvo
