#pragma once

#include <QString>

namespace ulvo {

class UlvoRequest;
struct TransferPlan;

// The curl command line that does what the transfer of `request` does: the same method, URL,
// headers and body, with the same protocol limits (http and https, across redirects too) and
// the same redirect, TLS, time-out, proxy, cookie, HTTP-version and user-agent settings.
// Arguments are POSIX single-quoted where they carry text and joined by " \", a line feed and
// a space. Secret header values (isSecretHeader, and every header marked secure), a password in
// the URL or the proxy and the certificate passphrase are masked, so the text may be shown and
// copied. A header whose name starts with "@" cannot be given to curl (it would read a file):
// the text is then a shell comment saying so, which does nothing when pasted.
QString curlCommand(const UlvoRequest &request, const TransferPlan &plan);
// The same under the current application settings.
QString curlCommand(const UlvoRequest &request);

// `text` as one POSIX shell word: between single quotes, each quote written '\''.
QString shellQuote(const QString &text);

} // namespace ulvo
