/*
 * Computes the AWS signature headers for a request and returns those it does not already carry.
 * sign() resolves the credentials and scope from the options, hashes the body, and lets
 * sigv4::Signer do the signing. The request itself is not changed; adding the returned headers is
 * left to the caller.
 */
#include "nodes/request/AwsSigner.h"

#include "nodes/request/RequestBody.h"
#include "nodes/request/RequestOptionKeys.h"
#include "platform/aws/SigV4Signer.h"
#include "records/RequestPayload.h"

namespace ulvo {

QList<Header> UlvoAWSSigner::sign(const UlvoRequest &request, const OptionHolder &options,
                                  const UlvoCtx::ManifestEntry &context,
                                  const SigningEnvironment &environment)
{
    const auto option = [&](const QString &key) {
        return options.resolvedString(key, context, true);
    };
    using namespace SignerOptions;
    const QString accessKey = option(awsAccessKey).value_or(QString());
    const QString secretKey = option(awsSecretKey).value_or(QString());
    const QString service = option(awsServiceName).value_or(QStringLiteral("s3"));
    const QString region = option(awsRegion).value_or(QStringLiteral("us-east-1"));
    // Kept optional, unlike the values above, so the signer can tell an absent token from an empty
    // one.
    const std::optional<QString> sessionToken = option(awsSessionToken);

    // The body hash is part of what gets signed, so it has to exist first. If hashing fails, the
    // error text goes into a SignerError and no header is returned.
    const auto payloadHash = hashRequestBody(request, HashAlgorithm::Sha256, environment.stop);
    if (!payloadHash)
        throw SignerError(SignerError::Kind::UnknownSigningError, payloadHash.error());

    QList<std::pair<QString, QString>> given;
    for (const Header &header : request.headers())
        given.append({header.key, header.value});
    const sigv4::Signer signer({accessKey, secretKey, sessionToken}, service, region);
    // The clock counts milliseconds since the epoch and comes from the environment, so it can be
    // replaced. Signature Version 4 dates are in UTC; local time could name another day near
    // midnight.
    const auto time = QDateTime::fromMSecsSinceEpoch(environment.sources.now(), Qt::UTC);
    const auto signedHeaders =
        signer.signHeaders(request.url(), methodText(request), given,
                           QString::fromLatin1(payloadHash.value().toHex()), time);

    // The signer hands back the given headers too; what it adds is kept unless the request
    // already carries that very header.
    QList<Header> added;
    for (const auto &pair : signedHeaders) {
        const Header header{pair.first, pair.second};
        const bool alreadyThere =
            std::any_of(given.cbegin(), given.cend(), [&header](const auto &existing) {
                return Header{existing.first, existing.second} == header;
            });
        if (!alreadyThere)
            added.append(header);
    }
    return added;
}

} // namespace ulvo
