#pragma once

#include "nodes/request/SignNode.h"

#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

namespace ulvo {

// The signature methods of OAuth 1; stored as their position.
enum class OAuthSignatureMethod : int { HMACSHA1 = 0, HMACSHA256 = 1, PLAINTEXT = 2, RSASHA1 = 3 };

// OAuth 1.0a (RFC 5849): protocol parameters, signature base string, signing key, signature
// and the Authorization header. Stateless.
class OhhAuth
{
public:
    using Parameters = QList<std::pair<QString, QString>>;

    OhhAuth() = delete;

    // RFC 3986 unreserved characters as they are, every other UTF-8 byte as %XX (upper case).
    static QString percentEncode(const QString &text);
    // Scheme and host in lower case, the port unless it is the scheme's default, and the path
    // as sent ("/" when empty); no user information, query or fragment.
    static QString baseStringUri(const QUrl &url);
    // The query's items decoded as a form (a "+" is a blank), every repeated name kept.
    static Parameters queryParameters(const QUrl &url);
    // Every pair encoded and sorted by name, then by value, written name=value and joined by
    // "&" (RFC 5849, 3.4.1.3.2).
    static QString normalizedParameters(const Parameters &parameters);
    // The method in upper case, the base string URI and the normalized parameters, each
    // encoded, joined by "&".
    static QString signatureBaseString(const QString &method, const QUrl &url,
                                       const Parameters &parameters);
    // The encoded consumer secret, "&", and the encoded token secret when there is a token.
    static QString signingKey(const QString &consumerSecret,
                              const std::optional<QString> &tokenSecret);
    // The signature of the base string; RSA-SHA1 throws SignerError InvalidPrivateKey when the
    // key text holds no usable RSA private key.
    static QString signature(OAuthSignatureMethod method, const QString &baseString,
                             const QString &signingKey, const QString &privateKey);
    // "OAuth " and every protocol parameter as name="value", both encoded, sorted by name and
    // joined by ",".
    static QString authorizationHeader(const Parameters &protocolParameters);
};

// Signs with OAuth 1 from the Sign node's "signer.options.oauth1.*" options: the query's and a
// URL-encoded form body's parameters take part in the signature, and with the body hash option
// on, other bodies are covered by "oauth_body_hash" over the exact bytes sent.
class OAuth1Signer : public Signer
{
public:
    QList<Header> sign(const UlvoRequest &request, const OptionHolder &options,
                       const UlvoCtx::ManifestEntry &context,
                       const SigningEnvironment &environment) override;
};

} // namespace ulvo
