#include "highlighter-service/HighlightServiceListener.h"

#include "highlighter-service/HighlightService.h"
#include "highlighter-service/shared/HighlightMessage.h"

#include <memory>
#include <mutex>

namespace ulvo {

namespace {

// Shared by the replies still in flight, which may outlive the listener's loop.
struct ReplyWriter
{
    std::shared_ptr<FrameSocket> socket;
    std::mutex lock;

    // Highlights come as whole frames (a reply too large to send is already an error frame);
    // what comes this way has a fixed size.
    void send(const HighlightMessage &message)
    {
        if (std::optional<QByteArray> frame = message.encode())
            sendFrame(*frame);
    }

    void sendFrame(const QByteArray &frame)
    {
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
        switch (m_socket->readFrame(payload, HighlightMessage::maxFrameBytes)) {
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
        std::optional<HighlightMessage> request = HighlightMessage::decode(payload, reason);
        if (!request)
            return Outcome::ProtocolError;
        const quint64 id = request->requestId;
        switch (request->kind) {
        case HighlightMessage::Kind::Highlight:
            m_service.highlightFrame(
                request->text, request->language, id,
                [writer](const QByteArray &frame) { writer->sendFrame(frame); });
            break;
        case HighlightMessage::Kind::RunningOperations:
            m_service.runningOperations([writer, id](qint64 count) {
                writer->send(HighlightMessage::runningOperationsReply(id, count));
            });
            break;
        case HighlightMessage::Kind::Terminate:
            m_service.terminate();
            break;
        default:
            if (reason)
                *reason = QStringLiteral("reply frame sent to the service");
            return Outcome::ProtocolError;
        }
    }
}

} // namespace ulvo
