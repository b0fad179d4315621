#pragma once

#include "platform/posix/UniqueFd.h"

#include <QByteArray>

#include <chrono>

namespace ulvo {

// RAII over one end of a stream socket pair, with blocking frame I/O. Reads and writes may run on
// different threads at once; concurrent writers must serialise themselves (a frame is written
// with several calls). Writing to a closed peer fails instead of raising SIGPIPE.
class FrameSocket
{
public:
    enum class ReadStatus { Frame, Closed, Oversized, Failed };

    FrameSocket() = default;
    explicit FrameSocket(int fd) : m_fd(fd) {}

    int get() const { return m_fd.get(); }
    bool isValid() const { return m_fd.isValid(); }
    [[nodiscard]] int release() { return m_fd.release(); }

    // Makes a connected pair (close-on-exec on both ends); false when the system refuses.
    static bool makePair(FrameSocket &first, FrameSocket &second);

    // Reads one frame's payload, refusing a declared length over `maxPayload` without reading it.
    ReadStatus readFrame(QByteArray &payload, qsizetype maxPayload);
    // Waits until a read would not block (data, end of stream or an error to report); false when
    // `deadline` came first.
    bool waitReadable(std::chrono::steady_clock::time_point deadline) const;
    bool writeAll(const QByteArray &bytes);
    // Wakes a reader blocked on this socket and makes the peer see end of stream.
    void shutdown();

private:
    posix::UniqueFd m_fd;
};

} // namespace ulvo
