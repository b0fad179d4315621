#include "editor/ServiceProcess.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace ulvo {

ServiceProcess::ServiceProcess(ServiceProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
{}

ServiceProcess &ServiceProcess::operator=(ServiceProcess &&other) noexcept
{
    if (this != &other) {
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
    // dup2 onto itself would leave close-on-exec set, so move a descriptor that already is 3.
    int source = socketFd;
    int moved = -1;
    if (source == childSocketFd) {
        moved = ::fcntl(source, F_DUPFD_CLOEXEC, 10);
        if (moved < 0)
            return {};
        source = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, source, childSocketFd);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);

    const QByteArray path = QFile::encodeName(executable);
    const QByteArray fdText = QByteArray::number(childSocketFd);
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("--socket-fd"),
                    const_cast<char *>(fdText.constData()), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (moved >= 0)
        ::close(moved);
    if (error != 0)
        return {};
    return ServiceProcess(pid);
}

int ServiceProcess::reap(int graceMs)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            break;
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
