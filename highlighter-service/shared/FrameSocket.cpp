/*
 * Turns a byte stream into frames: a four-byte big-endian length, then that many payload bytes.
 * Reading strips the length, whereas writing sends the bytes as given, so the caller must have put
 * the length in front. Partial transfers and calls interrupted by a signal are carried on until
 * the whole count is through.
 */
#include "highlighter-service/shared/FrameSocket.h"

#include "highlighter-service/shared/HugePages.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvo {

namespace {

// 0 on end of stream, -1 on error, otherwise `size`.
qsizetype readExactly(int fd, char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size_t(size - done));
        // The stream ending part-way also gives 0, so a cut frame is reported as Closed.
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += n;
    }
    return done;
}

} // namespace

bool FrameSocket::makePair(FrameSocket &first, FrameSocket &second)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    first = FrameSocket(fds[0]);
    second = FrameSocket(fds[1]);
    return true;
}

FrameSocket::ReadStatus FrameSocket::readFrame(QByteArray &payload, qsizetype maxPayload)
{
    char header[4];
    qsizetype n = readExactly(m_fd.get(), header, 4);
    if (n == 0)
        return ReadStatus::Closed;
    if (n < 0)
        return ReadStatus::Failed;
    const quint32 length = qFromBigEndian<quint32>(header);
    // The payload stays in the stream here, so a further call would take its first bytes for a
    // header.
    if (qsizetype(length) > maxPayload)
        return ReadStatus::Oversized;
    payload.resize(length);
    adviseHugePages(payload.data(), length);
    n = readExactly(m_fd.get(), payload.data(), length);
    // An empty payload also gives n == 0, which is a complete frame and no end of stream.
    if (length > 0 && n == 0)
        return ReadStatus::Closed;
    if (n < 0)
        return ReadStatus::Failed;
    return ReadStatus::Frame;
}

bool FrameSocket::waitReadable(std::chrono::steady_clock::time_point deadline) const
{
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{m_fd.get(), POLLIN, 0};
        // A negative timeout would make poll wait without end, so a passed deadline becomes 0.
        const int n = ::poll(&entry, 1, int(std::max<qint64>(0, left.count())));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

bool FrameSocket::writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::send(m_fd.get(), bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

void FrameSocket::shutdown()
{
    if (m_fd.isValid())
        (void)::shutdown(m_fd.get(), SHUT_RDWR);
}

} // namespace ulvo
