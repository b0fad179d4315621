/*
 * Owns one child process from its start until it is reaped. A failed spawn() yields an empty
 * object, a move hands the pid on and leaves -1 behind, and reap() resets the pid, so the same
 * child is not waited for twice. The destructor and move assignment go through reap() and can
 * block for about 500 ms.
 */
#include "editor/ServiceProcess.h"

#include "platform/posix/SpawnBuilder.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ulvo {

namespace {
Q_LOGGING_CATEGORY(lcServiceProcess, "ulvo.editor.serviceprocess")
} // namespace

ServiceProcess::ServiceProcess(ServiceProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
{}

ServiceProcess &ServiceProcess::operator=(ServiceProcess &&other) noexcept
{
    if (this != &other) {
        // The child held so far is reaped first; overwriting its pid would leave it without an
        // owner.
        reap(500);
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

ServiceProcess::~ServiceProcess()
{
    reap(500);
}

ServiceProcess ServiceProcess::spawn(const QString &executable, int socketFd, int stdoutFd)
{
    const QByteArray path = QFile::encodeName(executable);
    posix::SpawnBuilder spawn(path, {path, "--socket-fd", QByteArray::number(childSocketFd)});
    spawn.passFd(socketFd, childSocketFd);
    if (stdoutFd >= 0)
        spawn.passFd(stdoutFd, STDOUT_FILENO);
    const posix::SpawnResult started = spawn.start();
    if (!started.ok()) {
        qCWarning(lcServiceProcess) << "Cannot start" << executable << started.message();
        return {};
    }
    return ServiceProcess(started.pid);
}

int ServiceProcess::reap(int graceMs)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        // waitpid gives 0 while the child still runs; an interrupted call is tried again on the
        // next round, other errors end the wait.
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            break;
        // Checked after the poll, so a graceMs of 0 still gives an already ended child one chance
        // to be collected.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    return status;
}

} // namespace ulvo
