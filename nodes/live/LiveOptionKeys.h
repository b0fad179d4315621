#pragma once

#include <QString>

namespace ulvo {

// The WebSocket node's options, kept in its settings record's holder. Every value is text;
// booleans are "1" or "0".
namespace WebSocketOptions {
// The position of the output document's language (Text when missing or out of range).
inline const QString outputFormat = QStringLiteral("wsnode.options.outputFormat");
// Validate the server's certificate; "0" accepts a self-signed one for this session's socket.
inline const QString validateSSL = QStringLiteral("wsnode.options.validateSSL");
// End the session when the connection drops or fails.
inline const QString exitOnConnectionError = QStringLiteral("wsnode.options.exitOnConnectionError");
// Seconds between two deliveries of incoming text to the exit condition (0: every message).
inline const QString throttleSeconds = QStringLiteral("wsnode.options.throttleSeconds");
} // namespace WebSocketOptions

} // namespace ulvo
