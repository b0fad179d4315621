/*
 * A single blocking loop takes requests off the socket and hands them to the service, while
 * answers go back through a writer object that the reply callbacks share. Each payload is decoded
 * before anything acts on it, and one that does not decode, or is of a kind only the service
 * sends, ends the loop. Outstanding replies keep the writer, and through it the socket, alive
 * after the loop returns.
 */
#include "highlighter-service/HighlightServiceListener.h"

#include "highlighter-service/HighlightService.h"
#include "highlighter-service/shared/HighlightFrame.h"

#include <memory>
#include <mutex>

namespace ulvo {

namespace {

// Shared by the replies still in flight, which may outlive the listener's loop.
struct ReplyWriter
{
    std::shared_ptr<FrameSocket> socket;
    std::mutex lock;

    void sendFrame(const QByteArray &frame)
    {
        // writeAll may need several sends for one frame, and another thread's bytes between them
        // would break the peer's framing.
        std::lock_guard guard(lock);
        socket->writeAll(frame);
    }
};

} // namespace

HighlightServiceListener::HighlightServiceListener(FrameSocket socket, HighlightService &service)
    : m_socket(std::make_shared<FrameSocket>(std::move(socket))), m_service(service)
{}

HighlightServiceListener::Outcome HighlightServiceListener::run(QString *reason)
{
    auto writer = std::make_shared<ReplyWriter>();
    writer->socket = m_socket;
    QByteArray payload;
    for (;;) {
        // Reading goes on while earlier requests still run, so replies can leave in another order
        // than their requests came.
        switch (m_socket->readFrame(payload, HighlightFrameLimits::maxFrameBytes)) {
        case FrameSocket::ReadStatus::Frame:
            break;
        case FrameSocket::ReadStatus::Closed:
            return Outcome::PeerClosed;
        case FrameSocket::ReadStatus::Oversized:
            if (reason)
                *reason = QStringLiteral("frame over its size limit");
            return Outcome::ProtocolError;
        case FrameSocket::ReadStatus::Failed:
            if (reason)
                *reason = QStringLiteral("socket read failed");
            return Outcome::SocketError;
        }
        // The decoded frame owns its strings, so the payload buffer can be reused for the next
        // read.
        std::optional<HighlightFrame> request = decodeHighlightFrame(payload, reason);
        if (!request)
            return Outcome::ProtocolError;
        if (auto *highlight = std::get_if<HighlightRequestFrame>(&*request)) {
            m_service.highlightFrame(
                highlight->text, highlight->language, highlight->requestId,
                [writer](const QByteArray &frame) { writer->sendFrame(frame); });
        } else if (auto *running = std::get_if<RunningOperationsFrame>(&*request)) {
            m_service.runningOperations([writer, id = running->requestId](qint64 count) {
                if (std::optional<QByteArray> frame =
                        RunningOperationsReplyFrame{id, count}.encode())
                    writer->sendFrame(*frame);
            });
        } else if (std::holds_alternative<TerminateFrame>(*request)) {
            m_service.terminate();
        } else {
            if (reason)
                *reason = QStringLiteral("reply frame sent to the service");
            return Outcome::ProtocolError;
        }
    }
}

} // namespace ulvo
