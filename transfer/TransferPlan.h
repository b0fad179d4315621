#pragma once

#include "records/OptionHolder.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

class UlvoRequest;

// The client certificate a transfer presents.
struct ClientCertificate
{
    QString path;
    // "PEM" for a .pem file, else "P12".
    QString type;
    QString passphrase;
};

// What one transfer does besides its method, URL, headers and body: the request's client
// options and the application's network settings, read once and resolved. The transfer and its
// equivalent command line both work from the same plan, so the command line says exactly what
// the transfer did.
struct TransferPlan
{
    // Seconds; 0 means none.
    qint64 timeout = 0;
    bool followRedirects = false;
    // Keep POST on 301, 302 and 303.
    bool keepPostOnRedirect = false;
    qint64 maxRedirects = 0;
    // Keep sending credentials to other hosts after a redirect.
    bool redirectAuth = false;
    bool verifyTls = true;
    std::optional<ClientCertificate> clientCertificate;
    // The proxy for the URL, or none: never one taken from the environment.
    std::optional<QString> proxy;
    bool sendCookies = false;
    bool storeCookies = false;
    // The shared cookie file (cookieFilePath) while the transfer sends or stores cookies; empty
    // otherwise: finding it looks the data folder up and creates it, on every transfer.
    QString cookieFile;
    // libcurl's CURL_HTTP_VERSION number: 0 automatic, 1 HTTP/1.0, 2 HTTP/1.1, 3 HTTP/2.
    long httpVersion = 0;
    QString userAgent;

    // The plan of `request` under the application settings `settings`.
    static TransferPlan make(const UlvoRequest &request, const OptionHolder &settings);
};

// The proxy the settings name for a URL's scheme and host: the http or https proxy text unless
// the comma-separated exception list covers the host (a piece names the host or a domain it is
// in, with or without a leading dot, ignoring case; "*" covers all); none for other schemes, an
// exception or an unset proxy.
std::optional<QString> proxyForURL(const QString &scheme, const QString &host,
                                   const OptionHolder &settings);

// "Ulvo/" and the application's short version, lower-cased, without an edition suffix.
QString transferUserAgent();

// The cookie file every transfer shares: "cookies.dat" in the application data folder. While
// the data folder keeps nothing (AppSupport::keepsData), "cookies.dat" in this program's temporary
// folder instead, which starts with the cookies kept in the data folder and goes at quit.
QString cookieFilePath();

} // namespace ulvo
