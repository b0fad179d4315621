#pragma once

#include "base/Result.h"

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace ulvo {

class OptionHolder;

// The proxy a WebSocket connection goes through: the one the application's network settings
// give the Client's transfers to the same host (a ws address as http, wss as https, with the
// same exception list), so a socket never slips past a proxy the user set up. Without one the
// socket connects directly, never through a proxy taken from the environment.
class WebSocketProxy
{
public:
    WebSocketProxy() = delete;

    // The proxy for the socket address `url` (ws or wss) under the application settings
    // `settings`, or why it cannot be used: a socket can go through an http or socks5 proxy
    // only, and connecting directly instead would bypass the one the user chose.
    static Result<QNetworkProxy, QString> forUrl(const QUrl &url, const OptionHolder &settings);
};

} // namespace ulvo
