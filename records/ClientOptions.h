#pragma once

#include "records/OptionHolder.h"

#include <QString>

#include <memory>

namespace ulvo {

// The options that govern a transfer, kept by the node that sends a request (Client, Browser)
// and, until that node adopts its own, by the request itself. Booleans are "1"/"0" text.
namespace ClientOptions {

// Validate the server's certificate.
inline const QString sslEnabled = QStringLiteral("runner.options.sslEnabled");
inline const QString followRedirects = QStringLiteral("runner.options.followRedirects");
// Keep sending credentials to other hosts after a redirect.
inline const QString redirectAuth = QStringLiteral("runner.options.redirectAuth");
// Keep the POST method on 301, 302 and 303 redirects.
inline const QString redirectOriginalMethod =
    QStringLiteral("runner.options.redirectOriginalMethod");
inline const QString sendCookies = QStringLiteral("runner.options.sendCookies");
inline const QString storeCookies = QStringLiteral("runner.options.storeCookies");
inline const QString clientCertificatePassphrase =
    QStringLiteral("runner.options.clientCertificatePassphrase");
inline const QString maxRedirects = QStringLiteral("runner.options.maxRedirects");
// Seconds; when absent or empty the application's network time-out applies.
inline const QString timeout = QStringLiteral("client.options.timeout");
inline const QString showCurlCommandInStatus =
    QStringLiteral("runner.options.showCurlCommandInStatus");

// A new store with the defaults of a new Client node: certificate validation, redirects (at
// most 10), sending and storing cookies on; credentials and POST kept across redirects off; an
// empty certificate passphrase, marked secure; no time-out of its own. Its store-encrypted switch
// is on.
std::shared_ptr<OptionHolder> makeDefaultOptions();

} // namespace ClientOptions

} // namespace ulvo
