#include "platform/posix/KeptProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace ulvo::posix {

namespace {

// What the keeper tells this process before it exits.
struct Report
{
    int spawnError;
    int status;
};

// How often the keeper looks at the child while it runs, and at what is left while it ends them.
constexpr int watchMilliseconds = 50;
constexpr int endingMilliseconds = 10;
// Processes that got SIGTERM are remembered so that a handler of theirs runs once; past this many
// the rest may get it twice.
constexpr int rememberedLimit = 1024;
constexpr int keptLimit = 32;

// Everything from here to keep() runs in the keeper, a child forked from a threaded process: only
// async-signal-safe calls, nothing that allocates or takes a lock.

long long nowMilliseconds() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void closeRange(unsigned first, unsigned last) noexcept
{
    if (first > last || ::close_range(first, last, 0) == 0)
        return;
    // Kernels before 5.9 have no close_range: every number up to the limit is closed instead.
    rlimit limit{};
    rlim_t top = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    for (rlim_t fd = first; fd <= last && fd < top; ++fd)
        (void)::close(int(fd));
}

// Closes every descriptor above standard error but the `count` in `kept`.
void closeAllBut(int *kept, int count) noexcept
{
    std::sort(kept, kept + count);
    unsigned next = STDERR_FILENO + 1;
    for (int i = 0; i < count; ++i) {
        if (kept[i] < int(next))
            continue;
        closeRange(next, unsigned(kept[i]) - 1);
        next = unsigned(kept[i]) + 1;
    }
    closeRange(next, ~0U);
}

// The parent of the process `name` (a directory of /proc), or -1.
pid_t parentOf(int proc, const char *name) noexcept
{
    char path[32];
    size_t length = 0;
    for (; name[length] != '\0' && length < 16; ++length)
        path[length] = name[length];
    const char tail[] = "/stat";
    for (size_t i = 0; i < sizeof tail; ++i)
        path[length + i] = tail[i];
    const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char line[512];
    const ssize_t read = ::read(fd, line, sizeof line);
    (void)::close(fd);
    // "pid (name) state ppid ...": the name may hold anything, so fields count from its last ")".
    ssize_t at = read - 1;
    while (at >= 0 && line[at] != ')')
        --at;
    if (at < 0 || at + 4 >= read)
        return -1;
    pid_t parent = 0;
    for (at += 4; at < read && line[at] >= '0' && line[at] <= '9'; ++at)
        parent = parent * 10 + (line[at] - '0');
    return parent;
}

// Calls `visit` with each child of the keeper, its own and adopted ones alike. A child's id stays
// taken until the keeper reaps it, so signalling one cannot reach an unrelated process.
template <typename Visit> void forEachChild(pid_t self, Visit &&visit) noexcept
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return;
    alignas(dirent64) char entries[4096];
    for (;;) {
        const ssize_t size = ::getdents64(proc, entries, sizeof entries);
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
            at += entry->d_reclen;
            pid_t pid = 0;
            const char *digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit)
                pid = pid * 10 + (*digit - '0');
            if (*digit == '\0' && pid > 0 && parentOf(proc, entry->d_name) == self)
                visit(pid);
        }
    }
    (void)::close(proc);
}

// Watches the child until it exits or the keeper is told to stop, then ends the child and every
// process that is left of what it started. The child's wait status.
int endAll(pid_t child, int control, long long graceMilliseconds) noexcept
{
    int status = SIGKILL;
    bool reaped = false;
    // Reaps whatever has ended; false once the keeper has no child left at all.
    const auto reapEnded = [&]() noexcept {
        for (;;) {
            int ended = 0;
            const pid_t pid = ::waitpid(-1, &ended, WNOHANG);
            if (pid > 0) {
                if (pid == child) {
                    status = ended;
                    reaped = true;
                }
                continue;
            }
            if (pid < 0 && errno == EINTR)
                continue;
            return pid == 0;
        }
    };

    for (;;) {
        pollfd word{control, POLLIN, 0};
        // A byte or the other end closing (this process stops it, or is gone) both mean stop.
        if (::poll(&word, 1, watchMilliseconds) > 0)
            break;
        siginfo_t info{};
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            break;
        // Orphans the child left that have ended meanwhile.
        (void)reapEnded();
        if (reaped)
            break;
    }

    pid_t signalled[rememberedLimit];
    int signalledCount = 0;
    // The child and what it starts share the keeper's group, and the keeper ignores SIGTERM.
    (void)::kill(0, SIGTERM);
    if (!reaped)
        signalled[signalledCount++] = child;
    const pid_t self = ::getpid();
    const long long killFrom = nowMilliseconds() + graceMilliseconds;
    const long long giveUpAt = killFrom + KeptProcess::killWait.count();
    while (reapEnded()) {
        const long long now = nowMilliseconds();
        if (now >= giveUpAt)
            break;
        const bool killing = now >= killFrom;
        // SIGKILL cannot spare the keeper, so it goes to the keeper's children one by one; a
        // process whose parent it kills is adopted and killed in the next round.
        forEachChild(self, [&](pid_t pid) noexcept {
            if (killing) {
                (void)::kill(pid, SIGKILL);
                return;
            }
            if (std::find(signalled, signalled + signalledCount, pid) != signalled + signalledCount)
                return;
            (void)::kill(pid, SIGTERM);
            if (signalledCount < rememberedLimit)
                signalled[signalledCount++] = pid;
        });
        (void)::poll(nullptr, 0, endingMilliseconds);
    }
    return status;
}

// The child runs in the keeper's group and may signal it ("kill 0", a shell's "trap 'kill 0'
// EXIT"): the keeper ignores every signal that would end or stop it and can be ignored, so that
// only SIGKILL takes it away before it has ended the child. Faults keep their default, and so
// does SIGCHLD, which waitpid needs.
void ignoreWhatEndsTheKeeper() noexcept
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        switch (signal) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGWINCH:
        case SIGURG:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT:
            break;
        default:
            (void)::sigaction(signal, &action, nullptr);
        }
    }
}

[[noreturn]] void keep(const PreparedSpawn &spawn, const PreparedSpawn *fallback, int control,
                       int report, long long graceMilliseconds) noexcept
{
    // The keeper holds nothing of this process's: a socket or pipe end it kept open would keep
    // its peer waiting (the highlighter service ends when the application's end closes).
    int kept[keptLimit] = {control, report};
    int count = 2;
    for (const PreparedSpawn *prepared : {&spawn, fallback}) {
        if (!prepared)
            continue;
        for (const int fd : prepared->sources()) {
            if (count < keptLimit)
                kept[count++] = fd;
        }
    }
    closeAllBut(kept, count);

    // None of this process's handlers and blocked signals; SIGPIPE would end the keeper when this
    // process is gone before it reads the report.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            (void)::sigaction(signal, &action, nullptr);
    }
    action.sa_handler = SIG_IGN;
    (void)::sigaction(SIGPIPE, &action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A group of its own, which the child joins: a terminal's signals for the application's group
    // do not reach it, and if the keeper is killed, this process ends the group while the
    // keeper's unreaped id still holds the group's (KeptProcess::reap()).
    (void)::setpgid(0, 0);
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    Report result{0, 0};
    pid_t child = -1;
    result.spawnError = spawn.spawn(child);
    if (result.spawnError == ENOEXEC && fallback)
        result.spawnError = fallback->spawn(child);
    if (result.spawnError == 0) {
        // Only now, so that the child does not inherit them whatever its spawn resets. A signal
        // it sends its group before this can still end the keeper, which this process handles
        // as it handles a killed keeper.
        ignoreWhatEndsTheKeeper();
        int channels[] = {control, report};
        closeAllBut(channels, 2);
        result.status = endAll(child, control, graceMilliseconds);
    }
    while (::write(report, &result, sizeof result) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

} // namespace

std::optional<KeptProcess> KeptProcess::start(const PreparedSpawn &spawn,
                                              const PreparedSpawn *fallback, int &error,
                                              std::chrono::milliseconds terminateGrace)
{
    Pipe control = makePipe();
    Pipe report = makePipe();
    if (!control.ok() || !report.ok()) {
        error = control.ok() ? report.error : control.error;
        return std::nullopt;
    }
    // _Fork runs no fork handlers: the keeper calls nothing they would prepare for.
    const pid_t pid = ::_Fork();
    if (pid < 0) {
        error = errno;
        return std::nullopt;
    }
    if (pid == 0)
        keep(spawn, fallback, control.readEnd.get(), report.writeEnd.get(), terminateGrace.count());
    return KeptProcess(pid, std::move(control.writeEnd), std::move(report.readEnd));
}

KeptProcess::KeptProcess(pid_t pid, UniqueFd control, UniqueFd report)
    : m_pid(pid), m_control(std::move(control)), m_report(std::move(report))
{}

KeptProcess::KeptProcess(KeptProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_control(std::move(other.m_control)),
      m_report(std::move(other.m_report)), m_ended(std::exchange(other.m_ended, true)),
      m_outcome(other.m_outcome)
{}

KeptProcess::~KeptProcess()
{
    if (m_pid > 0 && !m_ended) {
        stop();
        wait();
    }
}

void KeptProcess::stop()
{
    m_control.reset();
    // A keeper the child stopped could not see the pipe close. Its id is not reaped yet, so it
    // still names the keeper.
    if (m_pid > 0 && !m_ended)
        (void)::kill(m_pid, SIGCONT);
}

bool KeptProcess::hasEnded()
{
    if (m_ended)
        return true;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR)
            return false;
        collect(SIGKILL);
        return true;
    }
    if (info.si_pid == 0)
        return false;
    reap();
    return true;
}

void KeptProcess::wait()
{
    while (!m_ended) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) == 0)
            reap();
        else if (errno != EINTR)
            collect(SIGKILL);
    }
}

void KeptProcess::reap()
{
    // A keeper that exited on its own has ended its group already; one that was killed (the
    // child may kill its parent) left the child and what it started behind. The keeper has exited
    // but is not reaped yet, so its id, and with it the group's, cannot have passed to anyone else.
    (void)::kill(-m_pid, SIGKILL);
    int status = 0;
    pid_t ended = -1;
    do {
        ended = ::waitpid(m_pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    collect(ended == m_pid ? status : SIGKILL);
}

void KeptProcess::collect(int keeperStatus)
{
    m_ended = true;
    Report report{0, 0};
    ssize_t read = -1;
    do {
        read = ::read(m_report.get(), &report, sizeof report);
    } while (read < 0 && errno == EINTR);
    m_report.reset();
    m_control.reset();
    // A keeper that was killed before it could report: the child is taken to have gone with it.
    m_outcome = read == ssize_t(sizeof report)
                    ? Outcome{report.spawnError, report.status}
                    : Outcome{0, WIFSIGNALED(keeperStatus) ? WTERMSIG(keeperStatus) : SIGKILL};
}

} // namespace ulvo::posix
