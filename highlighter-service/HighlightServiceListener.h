#pragma once

#include "highlighter-service/shared/FrameSocket.h"

#include <QString>

#include <memory>

namespace ulvo {

class HighlightService;

// Serves one connection: reads request frames from the socket the application handed over,
// passes them to the service object and writes each reply frame, tagged with its request's id.
// Replies come from several threads; one lock keeps their frames whole.
class HighlightServiceListener
{
public:
    enum class Outcome { PeerClosed, ProtocolError, SocketError };

    HighlightServiceListener(FrameSocket socket, HighlightService &service);

    // Runs until the application closes its end or breaks the protocol; `reason` tells why.
    Outcome run(QString *reason = nullptr);

private:
    // Shared with replies still in flight, so none writes to a descriptor closed under it.
    std::shared_ptr<FrameSocket> m_socket;
    HighlightService &m_service;
};

} // namespace ulvo
