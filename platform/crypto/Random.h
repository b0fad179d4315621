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

// The same over 64-bit bounds, for ranges wider than a 32-bit word.
std::optional<quint64> randomBelow64(quint64 bound);

// `count` bytes, each the ASCII code of a character drawn uniformly and independently from the
// 62 characters "0-9A-Za-z" (digits, then upper-case, then lower-case letters): nonces of the
// Generator node, Digest client nonces and OAuth nonces. Empty for a count of 0; nothing when
// `count` is negative or the generator fails.
std::optional<QByteArray> randomAlphanumericBytes(qsizetype count);

} // namespace ulvo
