#pragma once

#include "records/Media.h"
#include "records/QvCollection.h"
#include "transfer/QvCurlResponse.h"

#include <QMap>
#include <QString>
#include <QTextCharFormat>
#include <QUrl>

#include <memory>
#include <optional>

namespace ulvo {

// The payloads the Client node makes of a response; the Browser node shares the status colours
// and the query dictionary. Plain functions of their arguments, any thread.

// "status-code", "content-type", "bytes-total", "curl-command" (when `showCommand` and the
// response has one), "redirects" (when there were any), "location-final" (when known) and
// "time-total".
QvCollection makeStatusCollection(const QvCurlResponse &response, bool showCommand);
// One row per "name: value" line of the last response, in order, repeats included.
QvCollection makeHeaderCollection(const QvCurlResponse &response);
// The final URL's query parameters.
QvCollection makeQueryCollection(const QvCurlResponse &response);
// The name and value of every Set-Cookie line of the transfer, redirects included: the text
// before the first ";", split at its first "=". Lines without a name give nothing.
QvCollection makeCookieCollection(const QvCurlResponse &response);
// The body as media, or nothing when the response named no content type.
std::shared_ptr<Media> makeMedia(const QvCurlResponse &response);

// The foreground colour of a status: ok (200-399), client error (400-499), server error (500
// and above); no colour below 200.
QTextCharFormat statusTextAttributes(long code);
// The standard reason phrase of an HTTP status ("Not Found"); a generic text for unknown codes.
QString localizedStringForStatusCode(long code);
// Query item name to value, percent-decoded; an item without a value is skipped and a later item
// of the same name wins.
QMap<QString, QString> queryDictionary(const QUrl &url);
// The file name a Content-Disposition value proposes (filename or filename*), percent-decoded
// when it is given in UTF-8; nothing when it proposes none.
std::optional<QString> filenameFromContentDisposition(const QString &value);

} // namespace ulvo
