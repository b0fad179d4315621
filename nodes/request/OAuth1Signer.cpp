/*
 * Builds the OAuth 1 Authorization header. OAuth1Signer::sign gathers the protocol parameters,
 * joins them with form and query parameters in a second list used only for signing, and passes
 * that through OhhAuth's base string, key and signature steps. Order matters: a body hash must be
 * added before the list is copied, and the signature and realm only afterwards, since neither may
 * sign itself into the base string. The OhhAuth functions keep no state and work on decoded
 * values, encoding them on the way out.
 */
#include "nodes/request/OAuth1Signer.h"

#include "nodes/request/RequestBody.h"
#include "nodes/request/RequestOptionKeys.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/RsaSignature.h"
#include "records/CollectionPayload.h"
#include "records/FormPayload.h"
#include "records/RequestPayload.h"

#include <algorithm>

namespace ulvo {

namespace {

const QString kInvalidKey = QStringLiteral("please provide a valid, PEM formatted, private key.");

// Plus signs become blanks before percent-decoding, so an encoded plus survives: "a+b%2Bc" gives
// "a b+c".
QString formDecode(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The fields of a body the transfer sends as application/x-www-form-urlencoded, which take part
// in the signature; nothing for every other body.
std::optional<OhhAuth::Parameters> formBodyParameters(const UlvoRequest &request)
{
    const auto body = request.body();
    QList<FormElement> fields;
    // A null body fails both casts and ends up in the last branch. A form without fields returns
    // an empty list instead of nothing, which still tells sign that this is a form body and needs
    // no body hash.
    if (const auto *form = dynamic_cast<const FormPayload *>(body.get())) {
        if (form->data().type != FormType::URLEncoded)
            return std::nullopt;
        fields = form->data().formValues;
    } else if (const auto *collection = dynamic_cast<const CollectionPayload *>(body.get())) {
        fields = formPairs(collection->data()).formValues;
    } else {
        return std::nullopt;
    }
    OhhAuth::Parameters parameters;
    for (const FormElement &field : fields)
        parameters.append({field.key, field.value});
    return parameters;
}

} // namespace

// Works on UTF-8 bytes, so "a b+ü" becomes "a%20b%2B%C3%BC"; a blank is never written as "+".
QString OhhAuth::percentEncode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("-._~")));
}

QString OhhAuth::baseStringUri(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl returns an IPv6 host without its brackets, so "::1" is put back as "[::1]" to keep its
    // colons apart from the port's.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString uri = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    if ((scheme == QLatin1String("http") && port >= 0 && port != 80) ||
        (scheme == QLatin1String("https") && port >= 0 && port != 443))
        uri += QLatin1Char(':') + QString::number(port);
    const QString path = url.path(QUrl::FullyEncoded);
    return uri + (path.isEmpty() ? QStringLiteral("/") : path);
}

OhhAuth::Parameters OhhAuth::queryParameters(const QUrl &url)
{
    Parameters parameters;
    if (!url.hasQuery())
        return parameters;
    // Splitting happens on the still encoded query, so an encoded "&" or "=" inside a value does
    // not cut it. Empty items are dropped: "a=1&&b" gives a with "1" and b with an empty value.
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        if (item.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" is the name a with the value "b=c".
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        parameters.append({formDecode(equals < 0 ? item : item.left(equals)),
                           equals < 0 ? QString() : formDecode(item.mid(equals + 1))});
    }
    return parameters;
}

QString OhhAuth::normalizedParameters(const Parameters &parameters)
{
    QList<std::pair<QByteArray, QByteArray>> encoded;
    for (const auto &[name, value] : parameters)
        encoded.append({percentEncode(name).toLatin1(), percentEncode(value).toLatin1()});
    // Sorting follows encoding and compares pairs, not joined text. The names "a" and "a1" sort in
    // that order here, whereas "a1=" would come before "a=" because "1" is less than "=".
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList written;
    for (const auto &[name, value] : encoded)
        written.append(name + '=' + value);
    return QString::fromLatin1(written.join('&'));
}

QString OhhAuth::signatureBaseString(const QString &method, const QUrl &url,
                                     const Parameters &parameters)
{
    return percentEncode(method.toUpper()) + QLatin1Char('&') + percentEncode(baseStringUri(url)) +
           QLatin1Char('&') + percentEncode(normalizedParameters(parameters));
}

QString OhhAuth::signingKey(const QString &consumerSecret,
                            const std::optional<QString> &tokenSecret)
{
    // The "&" stays even without a token: the secret "cs" gives "cs&".
    return percentEncode(consumerSecret) + QLatin1Char('&') +
           (tokenSecret ? percentEncode(*tokenSecret) : QString());
}

QString OhhAuth::signature(OAuthSignatureMethod method, const QString &baseString,
                           const QString &signingKey, const QString &privateKey)
{
    // PLAINTEXT sends the signing key itself and ignores the base string; RSA-SHA1 uses the
    // private key and ignores the signing key. Both HMAC methods leave the switch for the shared
    // code below.
    switch (method) {
    case OAuthSignatureMethod::PLAINTEXT:
        return signingKey;
    case OAuthSignatureMethod::RSASHA1: {
        const auto signature = rsaSha1Signature(privateKey.toUtf8(), baseString.toUtf8());
        if (!signature)
            throw SignerError(SignerError::Kind::InvalidPrivateKey, kInvalidKey);
        return QString::fromLatin1(signature.bytes.toBase64());
    }
    case OAuthSignatureMethod::HMACSHA1:
    case OAuthSignatureMethod::HMACSHA256:
        break;
    }
    const HashAlgorithm algorithm =
        method == OAuthSignatureMethod::HMACSHA256 ? HashAlgorithm::Sha256 : HashAlgorithm::Sha1;
    return QString::fromLatin1(
        hmac(algorithm, signingKey.toUtf8(), baseString.toUtf8()).bytes.toBase64());
}

QString OhhAuth::authorizationHeader(const Parameters &protocolParameters)
{
    QList<std::pair<QString, QString>> encoded;
    for (const auto &[name, value] : protocolParameters)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Encoding has already turned quotes into %22, so values need no further escaping inside the
    // quotes. The stable sort keeps parameters of equal name in the order they were given.
    std::stable_sort(encoded.begin(), encoded.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList written;
    for (const auto &[name, value] : encoded)
        written.append(name + QStringLiteral("=\"") + value + QLatin1Char('"'));
    return QStringLiteral("OAuth ") + written.join(QLatin1Char(','));
}

QList<Header> OAuth1Signer::sign(const UlvoRequest &request, const OptionHolder &options,
                                 const UlvoCtx::ManifestEntry &context,
                                 const SigningEnvironment &environment)
{
    using namespace SignerOptions;
    // The range check guards the cast and also the lookup in oauth1Methods below, which uses the
    // method as an index. Any other stored number falls back to HMAC-SHA1.
    const qint64 storedMethod = options.intValue(oauth1Method);
    const auto method = storedMethod >= 0 && storedMethod <= 3 ? OAuthSignatureMethod(storedMethod)
                                                               : OAuthSignatureMethod::HMACSHA1;
    const bool includeBodyHash = options.boolValue(oauth1IncludeBodyHash);
    const bool includeEmpty = options.boolValue(oauth1IncludeEmptyParameters);
    const auto resolved = [&](const QString &key, bool nilIfEmpty) {
        return options.resolvedString(key, context, nilIfEmpty);
    };
    // With the empty-parameters option on, a blank token, callback, verifier or realm stays
    // present and is sent with an empty value; otherwise it is left out.
    const auto optional = [&](const QString &key) { return resolved(key, !includeEmpty); };

    const QString consumerKey = resolved(oauth1ConsumerKey, true).value_or(QString());
    const QString consumerSecret = resolved(oauth1ConsumerSecret, true).value_or(QString());
    const std::optional<QString> token = optional(oauth1Token);
    const QString tokenSecret = resolved(oauth1TokenSecret, false).value_or(QString());
    // Read as stored, unlike the other values, which are resolved against the context.
    const QString privateKey = options.stringValue(oauth1PrivateKey).value_or(QString());
    const std::optional<QString> callback = optional(oauth1Callback);
    const std::optional<QString> verifier = optional(oauth1Verifier);
    const std::optional<QString> realm = optional(oauth1Realm);
    // Integer division drops the milliseconds: 1700000000600 gives "1700000000".
    const QString timestamp =
        resolved(oauth1Timestamp, true).value_or(QString::number(environment.sources.now() / 1000));
    const QString nonce =
        resolved(oauth1Nonce, true).value_or(environment.sources.alphanumeric(32));
    const QString version = resolved(oauth1Version, true).value_or(QStringLiteral("1.0"));

    OhhAuth::Parameters protocol = {
        {QStringLiteral("oauth_consumer_key"), consumerKey},
        {QStringLiteral("oauth_signature_method"), oauth1Methods.at(int(method))},
        {QStringLiteral("oauth_version"), version},
        {QStringLiteral("oauth_timestamp"), timestamp},
        {QStringLiteral("oauth_nonce"), nonce},
    };
    if (token)
        protocol.append({QStringLiteral("oauth_token"), *token});
    if (callback)
        protocol.append({QStringLiteral("oauth_callback"), *callback});
    if (verifier)
        protocol.append({QStringLiteral("oauth_verifier"), *verifier});

    const std::optional<OhhAuth::Parameters> formFields = formBodyParameters(request);
    // A body hash covers bodies the signature does not: never a form body, whose fields are
    // signed, and not under PLAINTEXT, which signs nothing.
    if (includeBodyHash && !formFields && method != OAuthSignatureMethod::PLAINTEXT) {
        // The digest follows the signature method: SHA-256 for HMAC-SHA256, SHA-1 for HMAC-SHA1
        // and RSA-SHA1. A request without a body gets the digest of no bytes.
        const auto digest =
            hashRequestBody(request,
                            method == OAuthSignatureMethod::HMACSHA256 ? HashAlgorithm::Sha256
                                                                       : HashAlgorithm::Sha1,
                            environment.stop);
        if (!digest)
            throw SignerError(SignerError::Kind::UnknownSigningError, digest.error());
        protocol.append(
            {QStringLiteral("oauth_body_hash"), QString::fromLatin1(digest.value().toBase64())});
    }

    // Copied at this point so that the body hash is signed, while form and query parameters stay
    // out of the header.
    OhhAuth::Parameters signedParameters = protocol;
    // A form or query field called oauth_signature is left out, as the scheme never signs the
    // signature parameter.
    const auto addUnlessSignature = [&signedParameters](const OhhAuth::Parameters &parameters) {
        for (const auto &parameter : parameters) {
            if (parameter.first != QLatin1String("oauth_signature"))
                signedParameters.append(parameter);
        }
    };
    if (formFields)
        addUnlessSignature(*formFields);
    addUnlessSignature(OhhAuth::queryParameters(request.url()));

    const QString baseString =
        OhhAuth::signatureBaseString(methodText(request), request.url(), signedParameters);
    // A token secret without a token is ignored, so the key then ends in "&".
    const QString signingKey =
        OhhAuth::signingKey(consumerSecret, token ? std::optional(tokenSecret) : std::nullopt);
    protocol.append({QStringLiteral("oauth_signature"),
                     OhhAuth::signature(method, baseString, signingKey, privateKey)});
    // Added after signing because the realm is not part of the base string.
    if (realm)
        protocol.append({QStringLiteral("realm"), *realm});
    return {Header{QStringLiteral("Authorization"), OhhAuth::authorizationHeader(protocol)}};
}

} // namespace ulvo
