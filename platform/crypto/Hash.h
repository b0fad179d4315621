#pragma once

#include "platform/crypto/CryptoResult.h"

#include <QByteArrayView>

#include <memory>

namespace ulvo {

// The digests the application computes: request signing, Digest authentication, the Hash node
// and the key derivation of the document cipher all pick from this list.
enum class HashAlgorithm {
    Md5,
    Sha1,
    Sha224,
    Sha256,
    Sha384,
    Sha512,
    Sha3_224,
    Sha3_256,
    Sha3_384,
    Sha3_512,
    Sha512_256,
};

// Length of the algorithm's digest in bytes.
int digestLength(HashAlgorithm algorithm);

// One-shot digest of `data`. Fails only when the crypto library cannot provide the algorithm.
CryptoResult hash(HashAlgorithm algorithm, QByteArrayView data);

// HMAC (RFC 2104) of `data` under `key`; any key length is allowed, the empty key included.
CryptoResult hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data);

// A digest fed in pieces, for bodies too big to hold twice or arriving in chunks. `update()`
// after a failure or after `finish()` is ignored; `finish()` reports any failure on the way.
class Hasher
{
public:
    explicit Hasher(HashAlgorithm algorithm);
    ~Hasher();
    Hasher(Hasher &&) noexcept;
    Hasher &operator=(Hasher &&) noexcept;

    void update(QByteArrayView data);
    CryptoResult finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// PBKDF2 (RFC 8018) with HMAC over `prf` as its pseudo-random function.
CryptoResult pbkdf2(HashAlgorithm prf, QByteArrayView password, QByteArrayView salt,
                    quint32 iterations, int keyLength);

} // namespace ulvo
