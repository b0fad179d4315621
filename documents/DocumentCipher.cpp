/*
 * Derives a fresh key from the secret and a salt for each blob, then seals or opens with
 * AES-256-GCM. encrypt() puts the salt in front of its output, and decrypt() reads it back from
 * there to derive the same key.
 */
#include "documents/DocumentCipher.h"

#include "platform/crypto/AesGcm.h"
#include "platform/crypto/Random.h"

namespace ulvo {
namespace {

// Derived keys are secret material; clear them before the memory goes back to the allocator.
struct WipedKey
{
    QByteArray bytes;
    ~WipedKey() { bytes.fill('\0'); }
};

} // namespace

std::optional<QByteArray> deriveKey(const QString &password, QByteArrayView salt, HashAlgorithm prf,
                                    int keyLength, quint32 iterations)
{
    // toUtf8() would put a replacement character for a lone surrogate, and different passwords
    // could then give the same key.
    if (!QStringView(password).isValidUtf16())
        return std::nullopt;
    QByteArray utf8 = password.toUtf8();
    CryptoResult key = pbkdf2(prf, utf8, salt, iterations, keyLength);
    utf8.fill('\0');
    if (!key)
        return std::nullopt;
    return std::move(key.bytes);
}

CryptoResult encrypt(QByteArrayView plaintext, const QString &secret)
{
    CryptoResult salt = randomBytes(documentcipher::kSaltLength);
    if (!salt)
        return salt;
    std::optional<QByteArray> derived = deriveKey(secret, salt.bytes);
    if (!derived)
        return CryptoResult::failure(CryptoError::BackendFailure);
    // Moved, not copied: a copy would share the buffer, and fill() on a shared QByteArray detaches
    // and clears only the new one.
    const WipedKey key{std::move(*derived)};

    CryptoResult sealed = aes256gcm::seal(key.bytes, salt.bytes, plaintext);
    if (!sealed)
        return sealed;
    return CryptoResult::success(salt.bytes + sealed.bytes);
}

CryptoResult decrypt(QByteArrayView blob, const QString &secret)
{
    // An empty plaintext gives exactly 8 + 16 = 24 bytes, so that length is still accepted. The
    // check must precede first() and sliced(), which require the bytes to exist.
    if (blob.size() < documentcipher::kSaltLength + documentcipher::kTagLength)
        return CryptoResult::failure(CryptoError::InvalidInput);
    const QByteArrayView salt = blob.first(documentcipher::kSaltLength);
    std::optional<QByteArray> derived = deriveKey(secret, salt);
    if (!derived)
        return CryptoResult::failure(CryptoError::BackendFailure);
    const WipedKey key{std::move(*derived)};
    return aes256gcm::open(key.bytes, salt, blob.sliced(documentcipher::kSaltLength));
}

} // namespace ulvo
