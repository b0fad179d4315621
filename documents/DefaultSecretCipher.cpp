/*
 * Both directions take the same path: fetch the default secret, hand it with the bytes to the
 * document cipher, and pass on either the result or a CodingError with a readable reason. The
 * class keeps no state, so the secret is asked for again on each call, and the blob layout is
 * entirely that of encrypt() and decrypt().
 */
#include "documents/DefaultSecretCipher.h"

#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"

namespace ulvo {

namespace {

CodingError failure(const QString &why)
{
    return {CodingError::Kind::invalidValue, why, {}};
}

// The default secret, or why there is none to use.
std::optional<QString> secretOrError(QString &why)
{
    DocumentSecretResult secret = defaultSecret();
    // A result that tests true may still carry no secret, so both are checked before callers
    // dereference it.
    if (!secret || !secret.secret) {
        why = QStringLiteral("The default secret for secure values is not available: %1")
                  .arg(secret.message.isEmpty() ? QStringLiteral("the keychain gave none")
                                                : secret.message);
        return std::nullopt;
    }
    return secret.secret;
}

} // namespace

CodingResult<QByteArray> DefaultSecretCipher::seal(const QByteArray &plain)
{
    QString why;
    const std::optional<QString> secret = secretOrError(why);
    if (!secret)
        return failure(why);
    CryptoResult sealed = encrypt(plain, *secret);
    if (!sealed)
        return failure(QStringLiteral("The value could not be encrypted."));
    return std::move(sealed.bytes);
}

CodingResult<QByteArray> DefaultSecretCipher::open(const QByteArray &sealed)
{
    QString why;
    const std::optional<QString> secret = secretOrError(why);
    if (!secret)
        return failure(why);
    CryptoResult opened = decrypt(sealed, *secret);
    // Both failures share the kind invalidValue; only the text tells a wrong secret or altered
    // bytes from, say, a blob too short to hold salt and tag.
    if (!opened)
        return failure(opened.error == CryptoError::AuthenticationFailed
                           ? QStringLiteral("The value does not open with the default secret.")
                           : QStringLiteral("The value could not be decrypted."));
    return std::move(opened.bytes);
}

} // namespace ulvo
