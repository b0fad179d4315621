/*
 * Seals and opens single values by pairing the default secret with the document cipher. The two
 * directions differ in where the secret comes from: sealing asks defaultSecret(), opening asks
 * storedDefaultSecret(). In both, a failed lookup ends the call before the cipher runs.
 */
#include "documents/DefaultSecretValueCipher.h"

#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"

namespace ulvo {
namespace {

CodingError noSecret(const DocumentSecretResult &read)
{
    return {CodingError::Kind::invalidValue,
            QStringLiteral("No default secret is available for secure values: ") + read.message,
            {}};
}

} // namespace

CodingResult<QByteArray> DefaultSecretValueCipher::seal(const QByteArray &plain)
{
    const DocumentSecretResult secret = defaultSecret();
    if (!secret)
        return noSecret(secret);
    CryptoResult sealed = encrypt(plain, *secret.secret);
    if (!sealed)
        return CodingError{CodingError::Kind::invalidValue,
                           QStringLiteral("Failed to encrypt a secure value."),
                           {}};
    return std::move(sealed.bytes);
}

CodingResult<QByteArray> DefaultSecretValueCipher::open(const QByteArray &sealed)
{
    // Opening cannot succeed without the secret the value was sealed with, so a missing default
    // secret is not created here.
    const DocumentSecretResult secret = storedDefaultSecret();
    if (!secret)
        return noSecret(secret);
    CryptoResult opened = decrypt(sealed, *secret.secret);
    // Each decryption failure, a blob that is too short included, becomes dataCorrupted, while a
    // secret that could not be had is invalidValue, so a caller can tell a bad value from an
    // unavailable keychain.
    if (!opened)
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("The secure value does not decrypt with the default "
                                          "secret."),
                           {}};
    return std::move(opened.bytes);
}

} // namespace ulvo
