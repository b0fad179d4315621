#pragma once

#include <QString>

#include <optional>

namespace ulvo {

// What the networking settings accept as a proxy and as the list of hosts that bypass it, so a
// value the transfer engine would misread is refused where it is typed.
//
// A proxy is "host:port" or an http, https or socks URL ("socks5://host:1080"), with no path.
// A user name or password is refused: the settings file is plain JSON, and the proxy text also
// reaches the run's log and the equivalent command line. The exclusion list is comma-separated;
// each entry is "*", a host or domain (".example.com" too), or an IP address or network
// ("10.0.0.0/8", "::1").
namespace proxyrules {

// Why `text` is no proxy address, or none when it is one or empty (no proxy).
std::optional<QString> proxyProblem(const QString &text);
// Why `text` is no exclusion list, or none when every entry is well-formed or it is empty.
std::optional<QString> noProxyProblem(const QString &text);

} // namespace proxyrules

} // namespace ulvo
