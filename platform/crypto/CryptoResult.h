#pragma once

#include <QByteArray>

namespace ulvo {

enum class CryptoError {
    None,
    // The caller handed over something the operation cannot work with (a key of the wrong
    // length, an empty IV, a blob too short to hold its tag).
    InvalidInput,
    // Authenticated decryption refused the data: wrong key, or altered or truncated bytes.
    AuthenticationFailed,
    // The crypto library failed for a reason of its own (an algorithm missing from the loaded
    // provider, no entropy).
    BackendFailure,
};

// The bytes an operation produced, or why it produced none. On failure `bytes` is always empty,
// so a caller that forgets to look at the error still never sees partial plaintext.
struct [[nodiscard]] CryptoResult
{
    QByteArray bytes;
    CryptoError error = CryptoError::None;

    static CryptoResult success(QByteArray value) { return {std::move(value), CryptoError::None}; }
    static CryptoResult failure(CryptoError why) { return {{}, why}; }

    bool ok() const { return error == CryptoError::None; }
    explicit operator bool() const { return ok(); }
};

} // namespace ulvo
