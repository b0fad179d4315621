#include "tidy-helper/TidyHelperProcess.h"

#include "platform/posix/SpawnBuilder.h"
#include "platform/posix/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvo {

namespace {

// How long Stop may wait to be seen while the helper runs.
constexpr int pollMilliseconds = 20;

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
            done = ::waitpid(m_pid, &m_status, WNOHANG);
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
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    // waitpid's status once reaped.
    int status() const { return m_status; }

private:
    pid_t m_pid;
    posix::UniqueFd m_endFd;
    int m_status = -1;
};

} // namespace

TidyHelperProcess::Outcome TidyHelperProcess::run(const QString &executable,
                                                  const QByteArray &markup,
                                                  tidyhelper::OutputType outputType, Limits limits,
                                                  qsizetype answerLimit,
                                                  const std::function<bool()> &shouldStop)
{
    Outcome outcome;
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        outcome.error = QStringLiteral("socketpair: ") + posix::errorText(errno);
        return outcome;
    }
    const posix::UniqueFd ours(pair[0]);
    posix::UniqueFd theirs(pair[1]);
    const int flags = ::fcntl(ours.get(), F_GETFL);
    if (flags < 0 || ::fcntl(ours.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        outcome.error = QStringLiteral("fcntl: ") + posix::errorText(errno);
        return outcome;
    }

    const QByteArray program = QFile::encodeName(executable);
    posix::SpawnBuilder spawn(
        program, {program, tidyhelper::outputArgument, tidyhelper::outputTypeName(outputType),
                  tidyhelper::addressSpaceArgument, QByteArray::number(limits.addressSpace),
                  tidyhelper::cpuSecondsArgument, QByteArray::number(limits.cpuSeconds),
                  tidyhelper::answerLimitArgument, QByteArray::number(answerLimit)});
    spawn.passFd(theirs.get(), STDIN_FILENO)
        .passFd(theirs.get(), STDOUT_FILENO)
        .openInChild(STDERR_FILENO, "/dev/null", O_WRONLY)
        .cleanSignals();
    const posix::SpawnResult started = spawn.start();
    theirs.reset();
    if (!started.ok()) {
        outcome.error = started.message();
        return outcome;
    }
    HelperChild child(started.pid);

    qsizetype sent = 0;
    bool sending = true;
    bool reading = true;
    bool reaped = false;
    char piece[64 * 1024];
    while (reading || !reaped) {
        if (sending && sent == markup.size()) {
            // The helper reads up to the end of its input.
            sending = false;
            ::shutdown(ours.get(), SHUT_WR);
        }
        if (shouldStop && shouldStop()) {
            child.kill();
            outcome.ending = Outcome::Ending::Stopped;
            return outcome;
        }
        const bool socketOpen = reading || sending;
        pollfd entries[2] = {
            {socketOpen ? ours.get() : -1, short((reading ? POLLIN : 0) | (sending ? POLLOUT : 0)),
             0},
            {reaped ? -1 : child.endFd(), POLLIN, 0},
        };
        if (::poll(entries, 2, pollMilliseconds) < 0 && errno != EINTR)
            entries[0].revents = entries[1].revents = 0;

        if (sending && entries[0].revents != 0) {
            while (sent < markup.size()) {
                const ssize_t count = ::send(ours.get(), markup.constData() + sent,
                                             size_t(markup.size() - sent), MSG_NOSIGNAL);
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
                const ssize_t count = ::recv(ours.get(), piece, sizeof piece, 0);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0 && errno == EAGAIN)
                    break;
                if (count <= 0) {
                    reading = false;
                    break;
                }
                if (count > answerLimit - outcome.answer.size()) {
                    child.kill();
                    outcome.answer.clear();
                    outcome.ending = Outcome::Ending::AnswerTooLong;
                    return outcome;
                }
                outcome.answer.append(piece, qsizetype(count));
            }
        }
        if (!reaped && (child.endFd() < 0 || entries[1].revents != 0))
            reaped = child.reap();
    }

    const int status = child.status();
    if (WIFEXITED(status)) {
        outcome.ending = Outcome::Ending::Exited;
        outcome.code = WEXITSTATUS(status);
    } else {
        outcome.ending = Outcome::Ending::Signaled;
        outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

} // namespace ulvo
