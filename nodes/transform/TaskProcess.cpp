#include "nodes/transform/TaskProcess.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ulvo {

namespace {

// How often a running script is checked for its end and for Stop.
constexpr int pollMilliseconds = 50;
// How long a stopped script may take to end after SIGTERM before it gets SIGKILL.
constexpr std::chrono::milliseconds terminateGrace{2000};

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

struct SpawnFileActions
{
    SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;
    posix_spawn_file_actions_t actions;
};

struct SpawnAttributes
{
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t attributes;
};

int spawn(pid_t &pid, const QByteArray &program, const QList<QByteArray> &arguments, int outputFd)
{
    SpawnFileActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, outputFd, STDERR_FILENO);

    // The script starts clean whatever this thread blocks or ignores (SIGPIPE, say), in a
    // process group of its own so that Stop reaches the children it starts too.
    SpawnAttributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF |
                                                         POSIX_SPAWN_SETPGROUP);

    std::vector<char *> argv;
    argv.reserve(size_t(arguments.size()) + 1);
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    return posix_spawn(&pid, program.constData(), &files.actions, &attributes.attributes,
                       argv.data(), environ);
}

// Whether the child has ended (and is reaped). A child that can no longer be waited for
// counts as ended, so a run never waits for a process it cannot see.
bool reap(pid_t pid, int &status, int options)
{
    for (;;) {
        const pid_t result = ::waitpid(pid, &status, options);
        if (result == pid)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR) {
            status = 0;
            return true;
        }
    }
}

} // namespace

std::optional<TaskProcess::Outcome> TaskProcess::run(const QString &program,
                                                     const QStringList &arguments,
                                                     const std::function<bool()> &shouldStop,
                                                     QString &error, qsizetype outputLimit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> argv{path};
    for (const QString &argument : arguments)
        argv.append(argument.toUtf8());
    pid_t pid = 0;
    int result = spawn(pid, path, argv, writeEnd.get());
    if (result == ENOEXEC) {
        // No "#!" line and no binary format the kernel knows: a shell script, as execvp has it.
        argv.prepend(QByteArrayLiteral("/bin/sh"));
        result = spawn(pid, QByteArrayLiteral("/bin/sh"), argv, writeEnd.get());
    }
    writeEnd.reset();
    if (result != 0) {
        error = QString::fromLocal8Bit(std::strerror(result));
        return std::nullopt;
    }
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    Outcome outcome;
    char buffer[65536];
    const auto drain = [&] {
        for (;;) {
            const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return count == 0; // true at end of file
            const qsizetype room = outputLimit - outcome.output.size();
            if (count > room)
                outcome.truncated = true;
            outcome.output.append(buffer, std::min<qsizetype>(count, room));
        }
    };

    int status = 0;
    bool exited = false;
    bool pipeOpen = true;
    while (!exited) {
        if (pipeOpen) {
            pollfd entry{readEnd.get(), POLLIN, 0};
            if (::poll(&entry, 1, pollMilliseconds) > 0)
                pipeOpen = !drain();
        } else {
            ::poll(nullptr, 0, pollMilliseconds);
        }
        exited = reap(pid, status, WNOHANG);
        if (!exited && shouldStop && shouldStop()) {
            outcome.stopped = true;
            ::kill(-pid, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + terminateGrace;
            while (!(exited = reap(pid, status, WNOHANG)) &&
                   std::chrono::steady_clock::now() < deadline) {
                if (pipeOpen)
                    pipeOpen = !drain();
                ::poll(nullptr, 0, 10);
            }
            if (!exited) {
                ::kill(-pid, SIGKILL);
                exited = reap(pid, status, 0);
            }
            break;
        }
    }
    // What the script wrote before it ended; a background child that keeps the pipe open does
    // not hold the run.
    if (pipeOpen)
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
