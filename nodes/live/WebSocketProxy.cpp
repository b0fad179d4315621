#include "nodes/live/WebSocketProxy.h"

#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"
#include "transfer/TransferPlan.h"

namespace ulvo {

namespace {

// The port a proxy address without one is reached on, as the transfers' engine has it.
constexpr int defaultProxyPort = 1080;

} // namespace

Result<QNetworkProxy, QString> WebSocketProxy::forUrl(const QUrl &url, const OptionHolder &settings)
{
    const QNetworkProxy direct(QNetworkProxy::NoProxy);
    if (!settings.boolValue(globaloptions::kProxyEnabled) || url.host().isEmpty())
        return direct;
    const QString scheme = url.scheme().toLower();
    const QString transferScheme = scheme == QLatin1String("wss")  ? QStringLiteral("https")
                                   : scheme == QLatin1String("ws") ? QStringLiteral("http")
                                                                   : scheme;
    const std::optional<QString> text = proxyForURL(transferScheme, url.host(), settings);
    if (!text)
        return direct;

    // A proxy address may come without a scheme ("host:port"), which means an http proxy.
    const QString trimmed = text->trimmed();
    const QUrl address(
        trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed);
    QNetworkProxy::ProxyType type = QNetworkProxy::DefaultProxy;
    const QString proxyScheme = address.scheme().toLower();
    if (proxyScheme == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (proxyScheme == QLatin1String("socks5") || proxyScheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    // The user information is left out of what is shown.
    const QString shown = address.host().isEmpty()
                              ? QStringLiteral("\"%1\"").arg(trimmed.section(QLatin1Char('@'), -1))
                              : address.toString(QUrl::RemoveUserInfo);
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("The proxy %1 is no address a WebSocket can go through").arg(shown);
    if (type == QNetworkProxy::DefaultProxy) {
        return QStringLiteral("A WebSocket cannot go through the proxy %1: only http and socks5 "
                              "proxies carry one")
            .arg(shown);
    }
    QNetworkProxy proxy(type, address.host(), quint16(address.port(defaultProxyPort)));
    if (!address.userName().isEmpty() || !address.password().isEmpty()) {
        proxy.setUser(address.userName(QUrl::FullyDecoded));
        proxy.setPassword(address.password(QUrl::FullyDecoded));
    }
    return proxy;
}

} // namespace ulvo
