#pragma once

#include "platform/crypto/CryptoResult.h"
#include "platform/crypto/Hash.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ulvo {

// The one cipher of project documents: whole project bodies are sealed with the project's secret,
// single secure values with the default secret.
//
// A blob is self-contained except for the secret:
//     salt (8 bytes) | AES-256-GCM ciphertext (as long as the plaintext) | tag (16 bytes)
// The 8 salt bytes are both the PBKDF2 salt and the 64-bit GCM IV, and the key is
// PBKDF2-HMAC-SHA256(UTF-8 of the secret, salt, 4096 iterations, 32 bytes). Files written by
// earlier versions use exactly this layout, so none of it may change.
namespace documentcipher {
inline constexpr int kSaltLength = 8;
inline constexpr int kTagLength = 16;
inline constexpr int kKeyLength = 32;
inline constexpr quint32 kIterations = 4096;
} // namespace documentcipher

// A fresh random salt per call, so equal plaintexts never give equal blobs. Every call derives
// its key anew; keys are never cached. Fails only when the crypto library does.
CryptoResult encrypt(QByteArrayView plaintext, const QString &secret);

// Fails with AuthenticationFailed for a wrong secret or altered bytes, and with InvalidInput for a
// blob too short to hold salt and tag. No plaintext leaves on failure.
CryptoResult decrypt(QByteArrayView blob, const QString &secret);

// PBKDF2 over the UTF-8 bytes of `password` (no terminator, no normalisation). Nothing when the
// text is not valid UTF-16 (a lone surrogate has no UTF-8 form) or the derivation fails.
std::optional<QByteArray> deriveKey(const QString &password, QByteArrayView salt,
                                    HashAlgorithm prf = HashAlgorithm::Sha256,
                                    int keyLength = documentcipher::kKeyLength,
                                    quint32 iterations = documentcipher::kIterations);

} // namespace ulvo
