#include "platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ulvo::posix {

void UniqueFd::reset(int fd)
{
    // Linux releases the number even when close fails with EINTR; closing again could close a
    // descriptor another thread has just been given.
    if (m_fd >= 0)
        (void)::close(m_fd);
    m_fd = fd;
}

QString FdResult::message() const
{
    return errorText(error);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Pipe makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {{}, {}, errno};
    return {UniqueFd(fds[0]), UniqueFd(fds[1]), 0};
}

} // namespace ulvo::posix
