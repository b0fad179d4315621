#pragma once

#include "platform/crypto/CryptoResult.h"

#include <QByteArrayView>

namespace ulvo {

// AES-256 in Galois/Counter Mode (NIST SP 800-38D) with a full 16-byte tag.
//
// The IV may have any non-zero length: GCM derives its pre-counter block with GHASH whenever the
// IV is not 96 bits long, and stored documents use 64-bit IVs, so both lengths must work.
namespace aes256gcm {

inline constexpr int kKeyLength = 32;
inline constexpr int kTagLength = 16;

// Returns the ciphertext (as long as the plaintext) followed by the 16-byte tag.
CryptoResult seal(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext,
                  QByteArrayView additionalData = {});

// Takes the ciphertext followed by its 16-byte tag. The tag is checked before anything is
// returned: on AuthenticationFailed no plaintext, not even a prefix, leaves this function.
CryptoResult open(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertextAndTag,
                  QByteArrayView additionalData = {});

} // namespace aes256gcm
} // namespace ulvo
