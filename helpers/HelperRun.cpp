#include "helpers/HelperRun.h"

#include "helpers/HelperProtocol.h"
#include "platform/posix/SpawnBuilder.h"
#include "platform/posix/UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvo {

namespace {

// How long Stop may wait to be seen while the helper runs.
constexpr int pollMilliseconds = 20;
// What is kept of the helper's standard error: the dynamic loader's line on a library it could
// not load, or the helper's usage. The rest is read and dropped, so the helper never blocks on it.
constexpr qsizetype keptErrorBytes = 2048;

// The helper's process until it has been reaped; killed and reaped on every way out.
class HelperChild
{
public:
    // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    explicit HelperChild(pid_t pid) : m_pid(pid), m_endFd(int(::syscall(SYS_pidfd_open, pid, 0))) {}
    HelperChild(const HelperChild &) = delete;
    HelperChild &operator=(const HelperChild &) = delete;
    ~HelperChild() { kill(); }

    // Readable once the process has ended; invalid on a kernel without process descriptors,
    // where the run looks again at every poll.
    int endFd() const { return m_endFd.get(); }
    // Reaps the process if it has ended, without blocking; true once it is reaped.
    bool reap()
    {
        if (m_pid <= 0)
            return true;
        pid_t done = -1;
        do
            done = ::wait4(m_pid, &m_status, WNOHANG, &m_usage);
        while (done < 0 && errno == EINTR);
        if (done == 0)
            return false;
        // Reaped elsewhere (ECHILD): its status is lost, and it counts as ended by a signal.
        if (done < 0)
            m_status = -1;
        m_pid = -1;
        return true;
    }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::wait4(m_pid, &m_status, 0, &m_usage) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    // wait4's status once reaped.
    int status() const { return m_status; }
    // The processor time it has used so far, from the kernel's count; none when that cannot be
    // read.
    std::optional<double> cpuSecondsSoFar() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (m_pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The fields after the program's name, which may hold spaces and parentheses itself:
        // state, then ten more, then the user and system times in clock ticks, its own and those
        // of the children it has waited for.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields =
            line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        if (fields.size() < 15 || ticksPerSecond <= 0)
            return std::nullopt;
        quint64 ticks = 0;
        for (int field = 11; field < 15; ++field)
            ticks += fields[field].toULongLong();
        return double(ticks) / double(ticksPerSecond);
    }
    // The processor time it used, once reaped.
    double cpuSeconds() const
    {
        const auto seconds = [](const timeval &time) {
            return double(time.tv_sec) + double(time.tv_usec) / 1e6;
        };
        return seconds(m_usage.ru_utime) + seconds(m_usage.ru_stime);
    }

private:
    pid_t m_pid;
    posix::UniqueFd m_endFd;
    int m_status = -1;
    rusage m_usage{};
};

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

HelperFailure notStarted(QString cause)
{
    return HelperFailure{HelperFailure::Kind::NotStarted, 0, std::move(cause)};
}

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

// Why posix_spawn could not start `executable`, naming it and its folder.
QString spawnCause(const QString &executable, const posix::SpawnResult &started)
{
    const QFileInfo file(executable);
    if (started.error == ENOENT) {
        return QStringLiteral("there is no %1 in %2")
            .arg(quoted(file.fileName()), quoted(file.absolutePath()));
    }
    if (started.error == EACCES)
        return QStringLiteral("%1 cannot be run: %2")
            .arg(quoted(executable), posix::errorText(started.error));
    return QStringLiteral("%1: %2").arg(quoted(executable), started.message());
}

// The last line the helper wrote on its standard error, without the program's name the dynamic
// loader puts before it.
QString lastErrorLine(const QByteArray &said, const QString &executable)
{
    const QList<QByteArray> lines = said.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    const QString named = executable + QStringLiteral(": ");
    if (line.startsWith(named))
        line = line.mid(named.size());
    static const QString loader = QStringLiteral("error while loading shared libraries: ");
    if (line.startsWith(loader))
        line = line.mid(loader.size());
    return line;
}

// A helper builds a parser's tree of tens of bytes a node in a heap that is all new, and the
// first touch of each page of it was half the time of a run over a few megabytes: the C library
// asks the kernel for huge pages for it instead. Tunables the user set are kept.
QByteArray mallocTunables()
{
    static constexpr char hugePages[] = "glibc.malloc.hugetlb=1";
    const QByteArray set = qgetenv("GLIBC_TUNABLES");
    return set.isEmpty() ? QByteArray(hugePages) : set + ':' + hugePages;
}

// Made on first use: tests name the build's helpers from their static initialisers.
struct ProgramPaths
{
    std::mutex mutex;
    QHash<QString, QString> paths;
};

ProgramPaths &programPaths()
{
    static ProgramPaths paths;
    return paths;
}

// What an ending that is not one of the program's own answers means.
std::optional<HelperFailure> commonEnding(const HelperRun::Request &request,
                                          const HelperRun::Limits &limits, int waitStatus,
                                          double cpuSeconds, const QByteArray &said)
{
    using Kind = HelperFailure::Kind;
    namespace status = helper::status;
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        // SIGXCPU at the soft limit, or SIGKILL at the hard one a second later.
        if (signal == SIGXCPU || (signal == SIGKILL && cpuSeconds >= limits.cpuSeconds))
            return HelperFailure{Kind::OutOfTime, limits.cpuSeconds};
        return HelperFailure{Kind::Crashed};
    }
    if (!WIFEXITED(waitStatus))
        return HelperFailure{Kind::Crashed};
    const QString error = lastErrorLine(said, request.executable);
    switch (WEXITSTATUS(waitStatus)) {
    case status::outOfMemory:
        return HelperFailure{Kind::OutOfMemory, limits.addressSpace};
    case status::outOfTime:
        return HelperFailure{Kind::OutOfTime, limits.cpuSeconds};
    case status::tooLarge:
        return HelperFailure{Kind::AnswerTooLong};
    case status::notRun:
        return notStarted(QStringLiteral("%1 refused its arguments or could not set its limits%2")
                              .arg(quoted(request.executable),
                                   error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    case status::notLoaded:
        return notStarted(QStringLiteral("%1 could not load a library it needs%2")
                              .arg(quoted(request.executable),
                                   error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    default:
        return std::nullopt;
    }
}

} // namespace

Result<HelperRun::Answer, HelperFailure> HelperRun::run(const Request &request)
{
    using Kind = HelperFailure::Kind;
    HelperBudget &budget = request.budget ? *request.budget : HelperBudget::shared();
    Limits limits = request.limits;
    limits.addressSpace = std::min(limits.addressSpace, budget.bytes());
    const auto reservation = budget.reserve(limits.addressSpace, request.shouldStop);
    if (!reservation)
        return HelperFailure{Kind::Stopped};

    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return notStarted(QStringLiteral("socketpair: ") + posix::errorText(errno));
    const posix::UniqueFd ours(pair[0]);
    posix::UniqueFd theirs(pair[1]);
    posix::Pipe errors = posix::makePipe();
    if (!errors.ok())
        return notStarted(QStringLiteral("pipe: ") + posix::errorText(errors.error));
    if (!setNonBlocking(ours.get()) || !setNonBlocking(errors.readEnd.get()))
        return notStarted(QStringLiteral("fcntl: ") + posix::errorText(errno));

    const QByteArray program = QFile::encodeName(request.executable);
    QList<QByteArray> arguments{program};
    arguments << request.arguments << helper::addressSpaceArgument
              << QByteArray::number(limits.addressSpace) << helper::cpuSecondsArgument
              << QByteArray::number(limits.cpuSeconds) << helper::answerLimitArgument
              << QByteArray::number(request.answerLimit) << helper::parentArgument
              << QByteArray::number(::getpid());
    posix::SpawnBuilder spawn(program, arguments);
    spawn.passFd(theirs.get(), STDIN_FILENO)
        .passFd(theirs.get(), STDOUT_FILENO)
        .passFd(errors.writeEnd.get(), STDERR_FILENO)
        .cleanSignals()
        .setEnvironmentVariable("GLIBC_TUNABLES", mallocTunables());
    const posix::SpawnResult started = spawn.start();
    theirs.reset();
    errors.writeEnd.reset();
    if (!started.ok())
        return notStarted(spawnCause(request.executable, started));
    HelperChild child(started.pid);

    qsizetype piece = 0;
    qsizetype sent = 0;
    bool sending = true;
    bool reading = true;
    bool readingErrors = true;
    bool reaped = false;
    QByteArray answer;
    QByteArray said;
    char buffer[64 * 1024];
    // Keeps the start of what the helper writes on its standard error; false at its end.
    const auto drainErrors = [&] {
        for (;;) {
            const ssize_t count = ::read(errors.readEnd.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EAGAIN)
                return true;
            if (count <= 0)
                return false;
            said.append(buffer, std::min(qsizetype(count), keptErrorBytes - said.size()));
        }
    };
    // A helper that uses no processor time is waiting for something; as nothing it is given to
    // wait for (its input, room for its answer) stays away for long, it is ended once it has done
    // nothing for the stall limit.
    using Clock = std::chrono::steady_clock;
    auto lastWork = Clock::now();
    auto nextLook = lastWork + std::chrono::seconds(1);
    double lastCpu = 0;
    while (reading || !reaped) {
        if (const auto now = Clock::now(); now >= nextLook && !reaped) {
            nextLook = now + std::chrono::seconds(1);
            const std::optional<double> cpu = child.cpuSecondsSoFar();
            if (!cpu || *cpu > lastCpu + 0.005) {
                lastCpu = cpu.value_or(lastCpu);
                lastWork = now;
            } else if (now - lastWork >= std::chrono::seconds(limits.stallSeconds)) {
                child.kill();
                return HelperFailure{Kind::Stalled, limits.stallSeconds};
            }
        }
        while (sending && piece < request.input.size() && sent == request.input[piece].size()) {
            ++piece;
            sent = 0;
        }
        if (sending && piece == request.input.size()) {
            // The helper reads up to the end of its input.
            sending = false;
            if (::shutdown(ours.get(), SHUT_WR) != 0) {
                // Without the end of its input the helper would wait for it until its limit.
                const int error = errno;
                child.kill();
                return HelperFailure{Kind::Lost, 0,
                                     QStringLiteral("shutdown: ") + posix::errorText(error)};
            }
        }
        if (request.shouldStop && request.shouldStop()) {
            child.kill();
            return HelperFailure{Kind::Stopped};
        }
        const bool socketOpen = reading || sending;
        pollfd entries[3] = {
            {socketOpen ? ours.get() : -1, short((reading ? POLLIN : 0) | (sending ? POLLOUT : 0)),
             0},
            {readingErrors ? errors.readEnd.get() : -1, POLLIN, 0},
            {reaped ? -1 : child.endFd(), POLLIN, 0},
        };
        if (::poll(entries, 3, pollMilliseconds) < 0) {
            if (errno == EINTR)
                continue;
            // Nothing here can be watched any more, and going round again would only spin.
            const int error = errno;
            child.kill();
            return HelperFailure{Kind::Lost, 0, QStringLiteral("poll: ") + posix::errorText(error)};
        }

        if (sending && entries[0].revents != 0) {
            const QByteArray &bytes = request.input[piece];
            while (sent < bytes.size()) {
                const ssize_t count = ::send(ours.get(), bytes.constData() + sent,
                                             size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (count > 0) {
                    sent += count;
                } else if (count < 0 && errno == EINTR) {
                    continue;
                } else {
                    // Full for now, or the helper stopped reading (it has ended): what it does
                    // without the rest is told by its exit status.
                    if (count < 0 && errno != EAGAIN)
                        sending = false;
                    break;
                }
            }
        }
        if (reading && entries[0].revents != 0) {
            for (;;) {
                const ssize_t count = ::recv(ours.get(), buffer, sizeof buffer, 0);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0 && errno == EAGAIN)
                    break;
                if (count <= 0) {
                    reading = false;
                    break;
                }
                if (count > request.answerLimit - answer.size()) {
                    child.kill();
                    return HelperFailure{Kind::AnswerTooLong};
                }
                answer.append(buffer, qsizetype(count));
            }
        }
        if (readingErrors && entries[1].revents != 0)
            readingErrors = drainErrors();
        if (!reaped && (child.endFd() < 0 || entries[2].revents != 0))
            reaped = child.reap();
    }

    // Once the helper has ended, what it wrote is all there; a process it left behind holding the
    // pipe is not waited for.
    if (readingErrors)
        drainErrors();
    if (auto failure = commonEnding(request, limits, child.status(), child.cpuSeconds(), said))
        return *failure;
    return Answer{WEXITSTATUS(child.status()), std::move(answer)};
}

QString HelperRun::programPath(const QString &name)
{
    {
        ProgramPaths &set = programPaths();
        std::lock_guard guard(set.mutex);
        if (const auto found = set.paths.constFind(name); found != set.paths.cend())
            return *found;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void HelperRun::setProgramPath(const QString &name, const QString &path)
{
    ProgramPaths &set = programPaths();
    std::lock_guard guard(set.mutex);
    set.paths.insert(name, path);
}

} // namespace ulvo
