/*
 * Turns a finished response into the tables, media and texts that are shown for it. Each maker
 * reads only the response it is given and returns a new value. Missing or malformed parts are left
 * out or replaced by a plain text instead of being reported as errors: a bad header line gives no
 * row, an invalid URL gives an empty table. Header lines are split in one place for both the
 * header table and the media's file name, and the query table is built on the same dictionary
 * function that other callers can use.
 */
#include "transfer/ClientNodeOutputs.h"

#include "platform/theme/NamedColors.h"
#include "records/ByteCount.h"

#include <QRegularExpression>

namespace ulvo {

namespace {

QvCollectionElementPtr row(const QString &key, const QString &value,
                           const QString &descr = QString())
{
    return std::make_shared<QvCollectionElement>(key, value, descr);
}

// "name: value" split at the first colon, both trimmed; nothing for a line without a colon.
std::optional<std::pair<QString, QString>> headerField(const QString &line)
{
    // Trimming first removes the line ending. "Host: box:8080" gives "Host" and "box:8080", since
    // later colons belong to the value.
    const QString trimmed = line.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // The status line "HTTP/1.1 200 OK" and the blank line that ends the headers have no colon and
    // drop out here.
    if (colon < 0)
        return std::nullopt;
    return std::pair{trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()};
}

} // namespace

QvCollection makeStatusCollection(const QvCurlResponse &response, bool showCommand)
{
    QvCollection status;
    // The reason phrase goes in the description, so the value stays a bare number.
    auto code = row(QStringLiteral("status-code"), QString::number(response.code),
                    localizedStringForStatusCode(response.code));
    code->setAttributes(statusTextAttributes(response.code));
    status.elements.append(code);
    status.elements.append(row(QStringLiteral("content-type"),
                               response.contentType.value_or(QStringLiteral("unknown"))));
    // The count is a floating-point number; "%.0f" prints it without decimals or an exponent. The
    // readable form is added only above 1000, so 1000 has no description and 1001 has one.
    status.elements.append(
        row(QStringLiteral("bytes-total"), QString::asprintf("%.0f", response.totalBytes),
            response.totalBytes > 1000.0
                ? formatByteCount(qint64(response.totalBytes), ByteCountUnits::all)
                : QString()));
    if (showCommand && response.curlCommand)
        status.elements.append(row(QStringLiteral("curl-command"), *response.curlCommand));
    // Only the first redirectCount locations are joined: with 2 redirects and 3 visited locations
    // the first two appear. A shorter list is joined as it is, because mid() stops at its end.
    if (response.redirectCount >= 1)
        status.elements.append(row(
            QStringLiteral("redirects"),
            response.visitedLocations.mid(0, response.redirectCount).join(QStringLiteral(" -> "))));
    if (response.effectiveUrl)
        status.elements.append(row(QStringLiteral("location-final"), *response.effectiveUrl));
    status.elements.append(row(QStringLiteral("time-total"),
                               QString::asprintf("%.2f", response.totalTime),
                               QStringLiteral("seconds")));
    return status;
}

QvCollection makeHeaderCollection(const QvCurlResponse &response)
{
    QvCollection headers;
    for (const QString &line : response.headers) {
        if (const auto field = headerField(line))
            headers.elements.append(row(field->first, field->second));
    }
    return headers;
}

QvCollection makeQueryCollection(const QvCurlResponse &response)
{
    QvCollection query;
    if (!response.effectiveUrl)
        return query;
    // Strict parsing refuses a malformed URL instead of repairing it, and the table then stays
    // empty.
    const QUrl url(*response.effectiveUrl, QUrl::StrictMode);
    if (!url.isValid())
        return query;
    const QMap<QString, QString> items = queryDictionary(url);
    // QMap iterates in key order, so "b=2&a=1" is listed as a, then b, not in the order of the
    // URL.
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        query.elements.append(row(it.key(), it.value()));
    return query;
}

QvCollection makeCookieCollection(const QvCurlResponse &response)
{
    QvCollection cookies;
    for (const QString &line : response.allCookieHeaders) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // For "Set-Cookie: id=ab==; Path=/" the pieces are "id=ab==" and " Path=/". Only the first
        // is used, which gives the name "id" and the value "ab==" and leaves the attributes out.
        const QStringList pieces =
            line.mid(colon + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Empty parts are skipped, so a header without a value gives an empty list, on which
        // first() must not be called.
        if (pieces.isEmpty())
            continue;
        // A value may itself hold "=" (Base64 padding): only the first one separates.
        const QString &pair = pieces.first();
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // This covers both a missing "=" (-1) and an empty name (0). "id=" passes and gives an
        // empty value.
        if (equals <= 0)
            continue;
        cookies.elements.append(row(pair.left(equals), pair.mid(equals + 1)));
    }
    return cookies;
}

std::shared_ptr<Media> makeMedia(const QvCurlResponse &response)
{
    if (!response.contentType)
        return nullptr;
    std::optional<QString> filename;
    for (const QString &line : response.headers) {
        const auto field = headerField(line);
        // Header names are compared without regard to case. The search ends at the first such
        // header, even when it proposes no file name.
        if (field && field->first.toLower() == QLatin1String("content-disposition")) {
            filename = filenameFromContentDisposition(field->second);
            break;
        }
    }
    // A missing or invalid final URL only leaves the origin unset; the media is still made.
    std::optional<QUrl> original;
    if (response.effectiveUrl) {
        const QUrl url(*response.effectiveUrl, QUrl::StrictMode);
        if (url.isValid())
            original = url;
    }
    return std::make_shared<Media>(filename, *response.contentType, response.output, original,
                                   response.totalBytes);
}

QTextCharFormat statusTextAttributes(long code)
{
    QTextCharFormat format;
    if (code < 200)
        return format;
    // The limits are tested in rising order, so 302 takes the ok colour, 404 the second and 503
    // the third. A code of 600 or more also ends in the last case.
    const QString name = code < 400   ? QStringLiteral("http-ok-color")
                         : code < 500 ? QStringLiteral("http-400-color")
                                      : QStringLiteral("http-500-color");
    NamedColors::setForeground(format, name);
    return format;
}

QString localizedStringForStatusCode(long code)
{
    // Built once, on the first call, and only read afterwards.
    static const QMap<long, QString> phrases = {
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("Switching Protocols")},
        {103, QStringLiteral("Early Hints")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {203, QStringLiteral("Non-Authoritative Information")},
        {204, QStringLiteral("No Content")},
        {205, QStringLiteral("Reset Content")},
        {206, QStringLiteral("Partial Content")},
        {207, QStringLiteral("Multi-Status")},
        {300, QStringLiteral("Multiple Choices")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Found")},
        {303, QStringLiteral("See Other")},
        {304, QStringLiteral("Not Modified")},
        {307, QStringLiteral("Temporary Redirect")},
        {308, QStringLiteral("Permanent Redirect")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {407, QStringLiteral("Proxy Authentication Required")},
        {408, QStringLiteral("Request Timeout")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("Length Required")},
        {412, QStringLiteral("Precondition Failed")},
        {413, QStringLiteral("Content Too Large")},
        {414, QStringLiteral("URI Too Long")},
        {415, QStringLiteral("Unsupported Media Type")},
        {416, QStringLiteral("Range Not Satisfiable")},
        {417, QStringLiteral("Expectation Failed")},
        {418, QStringLiteral("I'm a teapot")},
        {421, QStringLiteral("Misdirected Request")},
        {422, QStringLiteral("Unprocessable Content")},
        {423, QStringLiteral("Locked")},
        {424, QStringLiteral("Failed Dependency")},
        {425, QStringLiteral("Too Early")},
        {426, QStringLiteral("Upgrade Required")},
        {428, QStringLiteral("Precondition Required")},
        {429, QStringLiteral("Too Many Requests")},
        {431, QStringLiteral("Request Header Fields Too Large")},
        {451, QStringLiteral("Unavailable For Legal Reasons")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
        {505, QStringLiteral("HTTP Version Not Supported")},
        {507, QStringLiteral("Insufficient Storage")},
        {508, QStringLiteral("Loop Detected")},
        {511, QStringLiteral("Network Authentication Required")},
    };
    if (const auto it = phrases.constFind(code); it != phrases.cend())
        return *it;
    // Codes without an entry fall back to their class: 299 gives "Success" and 499 "Client Error".
    // Anything outside 100-599, such as 0, gives "Unknown Status".
    if (code >= 100 && code < 200)
        return QStringLiteral("Informational");
    if (code >= 200 && code < 300)
        return QStringLiteral("Success");
    if (code >= 300 && code < 400)
        return QStringLiteral("Redirection");
    if (code >= 400 && code < 500)
        return QStringLiteral("Client Error");
    if (code >= 500 && code < 600)
        return QStringLiteral("Server Error");
    return QStringLiteral("Unknown Status");
}

QMap<QString, QString> queryDictionary(const QUrl &url)
{
    QMap<QString, QString> items;
    if (!url.isValid() || !url.hasQuery())
        return items;
    // The query is split while still encoded and decoded piece by piece, so an escaped "&" or "="
    // does not act as a separator: "q=a%26b&r=1" gives q as "a&b" and r as "1".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // "flag" is skipped, while "flag=" is kept with an empty value.
        if (equals < 0)
            continue;
        const auto decode = [](const QString &text) {
            // Only percent escapes are decoded; a "+" stays a plus sign and does not become a
            // space.
            return QUrl::fromPercentEncoding(text.toUtf8());
        };
        items.insert(decode(item.left(equals)), decode(item.mid(equals + 1)));
    }
    return items;
}

std::optional<QString> filenameFromContentDisposition(const QString &value)
{
    // Matches the first filename= or filename*= in the text, steps over an opening quote and a
    // charset mark such as UTF-8'', and captures up to the next quote, semicolon or line break.
    // filename="a b.txt"; size=3 gives "a b.txt". When a value holds both forms, the one written
    // first wins.
    static const QRegularExpression pattern(
        QStringLiteral(R"(filename\*?=['"]?(?:UTF-\d['"]*)?([^;\r\n"']*)['"]?;?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // The capture may be empty: filename="" gives an empty name, which callers must tell apart
    // from nothing at all.
    const QString name = match.captured(1);
    // The whole match is tested because the charset mark lies outside the capture.
    // filename*=UTF-8''a%20b.txt becomes "a b.txt", while a plain filename="a%20b.txt" is returned
    // as written.
    if (match.captured(0).toLower().contains(QLatin1String("utf-8''")))
        return QUrl::fromPercentEncoding(name.toUtf8());
    return name;
}

} // namespace ulvo
