#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace ulvo::sigv4 {

// AWS Signature Version 4 in its header form (AWS4-HMAC-SHA256): canonical request, string to
// sign, the derived signing key and the signature. Pure functions over their inputs; any thread.

struct Credential
{
    QString accessKeyId;
    QString secretAccessKey;
    std::optional<QString> sessionToken;
};

// What the signature covers, already in canonical form except for the headers, which
// canonicalRequest() lower-cases, trims, folds and sorts itself.
struct CanonicalInput
{
    QString method;
    QString canonicalUri;
    QString canonicalQuery;
    QList<std::pair<QString, QString>> headers;
    // Lower-case hex SHA-256 of the body.
    QString payloadHash;
};

// The canonical URI of an encoded path: as sent for S3; for other services dot segments and
// empty segments removed and every character but the unreserved ones and "/" encoded again
// (so "%" becomes "%25"). An empty path is "/".
QString canonicalUri(const QString &encodedPath, bool s3);
// Every name and value of an encoded query decoded and encoded again with only the unreserved
// characters left as they are, sorted by name and then by value.
QString canonicalQuery(const QString &encodedQuery);
// The Host header of a URL as a client sends it: the host, and the port unless it is the
// scheme's default.
QString hostHeaderValue(const QUrl &url);
// "yyyyMMddTHHmmssZ" in UTC.
QString amzDate(const QDateTime &time);

class Signer
{
public:
    Signer(Credential credential, QString service, QString region);

    QString canonicalRequest(const CanonicalInput &input) const;
    // "host;x-amz-date"...: the lower-cased header names, sorted, each once.
    static QString signedHeaders(const CanonicalInput &input);
    QString stringToSign(const QString &canonicalRequest, const QDateTime &time) const;
    // Lower-case hex HMAC-SHA256 of the string to sign under the key derived for the date.
    QString signature(const QString &stringToSign, const QDateTime &time) const;
    // "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...".
    QString authorization(const CanonicalInput &input, const QDateTime &time) const;

    // Header signing: the given headers followed by "X-Amz-Date", "host",
    // "x-amz-content-sha256", "x-amz-security-token" (with a session token) and
    // "Authorization". Given headers of those names (case ignored) are left out of the result
    // and of the signature, since the new values take their place.
    QList<std::pair<QString, QString>>
    signHeaders(const QUrl &url, const QString &method,
                const QList<std::pair<QString, QString>> &headers, const QString &payloadHash,
                const QDateTime &time) const;

private:
    Credential m_credential;
    QString m_service;
    QString m_region;
};

} // namespace ulvo::sigv4
