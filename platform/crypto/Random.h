#pragma once

#include "platform/crypto/CryptoResult.h"

#include <optional>

namespace ulvo {

// Bytes from the operating system's cryptographically secure generator (through OpenSSL's DRBG,
// which is seeded from getrandom()). Fails only when the generator cannot be seeded.
CryptoResult randomBytes(qsizetype count);

// A uniformly distributed number in [0, bound) from the same generator, without modulo bias:
// words that would favour the low numbers are drawn again. Nothing when `bound` is 0 or the
// generator fails.
std::optional<quint32> randomBelow(quint32 bound);

} // namespace ulvo
