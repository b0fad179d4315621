#include "platform/crypto/Random.h"

#include <openssl/rand.h>

#include <climits>

namespace ulvo {

CryptoResult randomBytes(qsizetype count)
{
    if (count < 0 || count > INT_MAX)
        return CryptoResult::failure(CryptoError::InvalidInput);
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), int(count)) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    return CryptoResult::success(std::move(out));
}

std::optional<quint32> randomBelow(quint32 bound)
{
    if (bound == 0)
        return std::nullopt;
    // The largest multiple of `bound` that fits in 2^32; words at or above it are rejected.
    const quint64 limit = (quint64(1) << 32) - ((quint64(1) << 32) % bound);
    for (;;) {
        quint32 word = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&word), sizeof word) != 1)
            return std::nullopt;
        if (word < limit)
            return word % bound;
    }
}

std::optional<quint64> randomBelow64(quint64 bound)
{
    if (bound == 0)
        return std::nullopt;
    // 2^64 mod bound, computed without the 65-bit number: words below it would favour the low
    // results, so they are drawn again.
    const quint64 threshold = (0 - bound) % bound;
    for (;;) {
        quint64 word = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&word), sizeof word) != 1)
            return std::nullopt;
        if (word >= threshold)
            return word % bound;
    }
}

std::optional<QByteArray> randomAlphanumericBytes(qsizetype count)
{
    static constexpr char kAlphabet[] = "0123456789"
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "abcdefghijklmnopqrstuvwxyz";
    static constexpr quint32 kAlphabetSize = sizeof kAlphabet - 1;
    static_assert(kAlphabetSize == 62);

    if (count < 0)
        return std::nullopt;
    QByteArray out(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<quint32> index = randomBelow(kAlphabetSize);
        if (!index)
            return std::nullopt;
        out[i] = kAlphabet[*index];
    }
    return out;
}

} // namespace ulvo
