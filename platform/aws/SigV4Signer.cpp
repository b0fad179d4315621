/*
 * Turns a request into the header set that AWS Signature Version 4 expects. signHeaders() is the
 * full path: it reduces the URL to a canonical path and query, gathers the headers to sign, and
 * lets authorization() chain canonicalRequest(), stringToSign() and signature(). Each stage
 * consumes the exact text of the one before, so one differing byte changes the signature. The same
 * time has to reach every stage, because it appears in the date header, the credential scope and
 * the derived key.
 */
#include "platform/aws/SigV4Signer.h"

#include "platform/crypto/Hash.h"

#include <QMap>

#include <algorithm>

namespace ulvo::sigv4 {

namespace {

const QByteArray kUnreserved = QByteArrayLiteral("-._~");

QString encodeStrict(const QByteArray &bytes, const QByteArray &alsoKeep = {})
{
    return QString::fromLatin1(QByteArray(bytes).toPercentEncoding(kUnreserved + alsoKeep));
}

// A ".." drops the last kept segment and is ignored at the root, so the path cannot climb above
// "/". "/a//b/../c/" keeps "a" and "c" and gives "/a/c/".
QString removeDotAndEmptySegments(const QString &path)
{
    QStringList output;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!output.isEmpty())
                output.removeLast();
            continue;
        }
        output.append(segment);
    }
    QString normalized = QStringLiteral("/") + output.join(QLatin1Char('/'));
    // The final slash is put back because the split turned it into an empty segment. With no
    // segments left the result is already "/", and a second slash would be wrong.
    if (path.endsWith(QLatin1Char('/')) && !output.isEmpty())
        normalized += QLatin1Char('/');
    return normalized;
}

QString canonicalHeaderValue(const QString &value)
{
    return value.simplified();
}

QByteArray hmacSha256(QByteArrayView key, const QString &data)
{
    return hmac(HashAlgorithm::Sha256, key, data.toUtf8()).bytes;
}

} // namespace

QString canonicalUri(const QString &encodedPath, bool s3)
{
    if (encodedPath.isEmpty())
        return QStringLiteral("/");
    if (s3)
        return encodedPath;
    // The input is already percent-encoded, so this is a second encoding: a path sent as "/a%20b"
    // is signed as "/a%2520b".
    return encodeStrict(removeDotAndEmptySegments(encodedPath).toUtf8(), QByteArrayLiteral("/"));
}

QString canonicalQuery(const QString &encodedQuery)
{
    if (encodedQuery.isEmpty())
        return {};
    QList<std::pair<QString, QString>> pairs;
    for (const QString &item : encodedQuery.split(QLatin1Char('&'))) {
        // Only the first "=" separates name from value, so "a=b=c" has the value "b=c", written as
        // "b%3Dc". An item without "=" gets an empty value: "b=2&a" becomes "a=&b=2".
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        pairs.append({encodeStrict(QByteArray::fromPercentEncoding(name.toLatin1())),
                      encodeStrict(QByteArray::fromPercentEncoding(value.toLatin1()))});
    }
    // Sorting happens after encoding, since the order is that of the encoded text, which is plain
    // ASCII here.
    std::sort(pairs.begin(), pairs.end());
    QStringList written;
    for (const auto &[name, value] : pairs)
        written.append(name + QLatin1Char('=') + value);
    return written.join(QLatin1Char('&'));
}

QString hostHeaderValue(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 address without its brackets. They are needed again so that a port
    // after the address stays distinguishable.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    // A port is dropped only when it matches its own scheme: 443 disappears for https but stays
    // for http. QUrl reports -1 when the URL names no port.
    const bool defaultPort =
        port < 0 ||
        (port == 80 && (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))) ||
        (port == 443 && (scheme == QLatin1String("https") || scheme == QLatin1String("wss")));
    if (!defaultPort)
        host += QLatin1Char(':') + QString::number(port);
    return host;
}

QString amzDate(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

Signer::Signer(Credential credential, QString service, QString region)
    : m_credential(std::move(credential)), m_service(std::move(service)),
      m_region(std::move(region))
{}

// Names are trimmed and lower-cased exactly as in canonicalRequest(); the two must stay in step,
// or the list would not describe the headers that were hashed.
QString Signer::signedHeaders(const CanonicalInput &input)
{
    QStringList names;
    for (const auto &header : input.headers) {
        const QString name = header.first.trimmed().toLower();
        if (!names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names.join(QLatin1Char(';'));
}

QString Signer::canonicalRequest(const CanonicalInput &input) const
{
    // The map sorts by name and gathers repeated headers, whose values are joined with commas in
    // the order given.
    QMap<QString, QStringList> headers;
    for (const auto &[name, value] : input.headers)
        headers[name.trimmed().toLower()].append(canonicalHeaderValue(value));
    QString canonicalHeaders;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        canonicalHeaders +=
            it.key() + QLatin1Char(':') + it.value().join(QLatin1Char(',')) + QLatin1Char('\n');
    // Each header line already ends in a newline, so the extra one after the block produces the
    // blank line the format requires before the signed names.
    return input.method + QLatin1Char('\n') + input.canonicalUri + QLatin1Char('\n') +
           input.canonicalQuery + QLatin1Char('\n') + canonicalHeaders + QLatin1Char('\n') +
           signedHeaders(input) + QLatin1Char('\n') + input.payloadHash;
}

QString Signer::stringToSign(const QString &canonicalRequest, const QDateTime &time) const
{
    const QString scope = amzDate(time).left(8) + QLatin1Char('/') + m_region + QLatin1Char('/') +
                          m_service + QStringLiteral("/aws4_request");
    return QStringLiteral("AWS4-HMAC-SHA256\n") + amzDate(time) + QLatin1Char('\n') + scope +
           QLatin1Char('\n') +
           QString::fromLatin1(
               hash(HashAlgorithm::Sha256, canonicalRequest.toUtf8()).bytes.toHex());
}

QString Signer::signature(const QString &stringToSign, const QDateTime &time) const
{
    // Each HMAC result is the raw key of the next, in the fixed order date, region, service,
    // terminator; only the last result becomes hex. The first eight characters of the timestamp
    // are the UTC day, as in the scope.
    const QByteArray date =
        hmacSha256(("AWS4" + m_credential.secretAccessKey).toUtf8(), amzDate(time).left(8));
    const QByteArray region = hmacSha256(date, m_region);
    const QByteArray service = hmacSha256(region, m_service);
    const QByteArray signing = hmacSha256(service, QStringLiteral("aws4_request"));
    return QString::fromLatin1(hmacSha256(signing, stringToSign).toHex());
}

QString Signer::authorization(const CanonicalInput &input, const QDateTime &time) const
{
    // This scope must be identical to the one in stringToSign().
    const QString scope = amzDate(time).left(8) + QLatin1Char('/') + m_region + QLatin1Char('/') +
                          m_service + QStringLiteral("/aws4_request");
    return QStringLiteral("AWS4-HMAC-SHA256 Credential=") + m_credential.accessKeyId +
           QLatin1Char('/') + scope + QStringLiteral(", SignedHeaders=") + signedHeaders(input) +
           QStringLiteral(", Signature=") +
           signature(stringToSign(canonicalRequest(input), time), time);
}

QList<std::pair<QString, QString>>
Signer::signHeaders(const QUrl &url, const QString &method,
                    const QList<std::pair<QString, QString>> &headers, const QString &payloadHash,
                    const QDateTime &time) const
{
    QList<std::pair<QString, QString>> added = {
        {QStringLiteral("X-Amz-Date"), amzDate(time)},
        {QStringLiteral("host"), hostHeaderValue(url)},
        {QStringLiteral("x-amz-content-sha256"), payloadHash}};
    if (m_credential.sessionToken)
        added.append({QStringLiteral("x-amz-security-token"), *m_credential.sessionToken});

    CanonicalInput input;
    input.method = method;
    input.canonicalUri =
        canonicalUri(url.path(QUrl::FullyEncoded), m_service == QLatin1String("s3"));
    input.canonicalQuery = canonicalQuery(url.query(QUrl::FullyEncoded));
    input.payloadHash = payloadHash;
    for (const auto &header : headers) {
        const QString name = header.first.trimmed().toLower();
        // "authorization" is tested by name because it is not in `added` yet: it can only be
        // computed once all other headers are settled.
        const bool replaced = name == QLatin1String("authorization") ||
                              std::any_of(added.cbegin(), added.cend(), [&name](const auto &a) {
                                  return a.first.toLower() == name;
                              });
        if (!replaced)
            input.headers.append(header);
    }
    // Copied before `added` joins the signed input; otherwise those headers would appear twice in
    // the result.
    QList<std::pair<QString, QString>> result = input.headers;
    input.headers.append(added);
    added.append({QStringLiteral("Authorization"), authorization(input, time)});
    result.append(added);
    return result;
}

} // namespace ulvo::sigv4
