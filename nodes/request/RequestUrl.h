#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace ulvo {

// How the Request node turns the URL text a user typed (template tokens already substituted)
// into the URL a request carries. The URL is kept as encoded text and parsed once, by QUrl; the
// transfer sends QUrl::toEncoded() of the same object, so what the signers read is what goes out.

// Percent-encodes every character a URL cannot carry as typed: blanks, quotes, braces, control
// and non-ASCII characters become %XX of their UTF-8 bytes. RFC 3986's query characters and "#"
// stay; "%" stays when an escape (two hex digits) follows it, so text that is already encoded is
// not encoded twice. "[" and "]" stay inside the authority, where they enclose an IPv6 address.
QString encodeUrlText(const QString &text);

// Puts "http://" (or "https://" when `https`) in front of text that starts with none of
// "https://", "http://", "wss://", "ws://" (compared ignoring case).
QString withDefaultScheme(const QString &encoded, bool https);

// The URL of encoded text with `parameters` appended to its query (after the URL's own items,
// each name and value percent-encoded for a query); nothing when the text is no URL with a host.
std::optional<QUrl> makeRequestUrl(const QString &encoded,
                                   const QList<std::pair<QString, QString>> &parameters);

// The request target of a URL as it is sent: the encoded path ("/" when empty), then "?" and the
// query when there is one; never the fragment.
QString requestTarget(const QUrl &url);

} // namespace ulvo
