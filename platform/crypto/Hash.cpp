/*
 * Computes digests, HMACs and PBKDF2 keys with OpenSSL's EVP interface and reports every outcome
 * as a CryptoResult. Hasher works incrementally: its constructor starts the digest, update() may
 * be called repeatedly, and finish() yields the digest once. Errors before finish() are remembered
 * in the shared State and surface there, so callers need a single check. hash() wraps that
 * sequence for data held in one piece, while hmac() and pbkdf2() keep no state between calls.
 */
#include "platform/crypto/Hash.h"

#include "platform/crypto/EvpHandle.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <algorithm>
#include <climits>

namespace ulvo {
namespace {

// These names serve both the digest fetch and the digest parameter of the HMAC, so each must be
// one that OpenSSL's providers recognise.
const char *digestName(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Md5:
        return "MD5";
    case HashAlgorithm::Sha1:
        return "SHA1";
    case HashAlgorithm::Sha224:
        return "SHA2-224";
    case HashAlgorithm::Sha256:
        return "SHA2-256";
    case HashAlgorithm::Sha384:
        return "SHA2-384";
    case HashAlgorithm::Sha512:
        return "SHA2-512";
    case HashAlgorithm::Sha3_224:
        return "SHA3-224";
    case HashAlgorithm::Sha3_256:
        return "SHA3-256";
    case HashAlgorithm::Sha3_384:
        return "SHA3-384";
    case HashAlgorithm::Sha3_512:
        return "SHA3-512";
    case HashAlgorithm::Sha512_256:
        return "SHA2-512/256";
    }
    return "";
}

// Gives an empty owner when no loaded provider offers the algorithm; callers must test it before
// use.
evp::Md fetchDigest(HashAlgorithm algorithm)
{
    return evp::Md(EVP_MD_fetch(nullptr, digestName(algorithm), nullptr));
}

// OpenSSL treats a null pointer with length 0 differently from an empty buffer in a few
// places (HMAC keys, PBKDF2 passwords); an empty view always gets a valid pointer.
const unsigned char *bytesOf(QByteArrayView view)
{
    static const unsigned char empty = 0;
    return view.empty() ? &empty : reinterpret_cast<const unsigned char *>(view.data());
}

} // namespace

int digestLength(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Md5:
        return 16;
    case HashAlgorithm::Sha1:
        return 20;
    case HashAlgorithm::Sha224:
    case HashAlgorithm::Sha3_224:
        return 28;
    case HashAlgorithm::Sha256:
    case HashAlgorithm::Sha3_256:
    // SHA-512/256 runs the SHA-512 design but cuts its output to 256 bits, so it belongs with the
    // 32-byte digests.
    case HashAlgorithm::Sha512_256:
        return 32;
    case HashAlgorithm::Sha384:
    case HashAlgorithm::Sha3_384:
        return 48;
    case HashAlgorithm::Sha512:
    case HashAlgorithm::Sha3_512:
        return 64;
    }
    return 0;
}

struct Hasher::State
{
    evp::MdCtx ctx;
    bool failed = false;
    bool finished = false;
};

// The local digest handle may be released on return, since the context holds its own reference to
// it. A failure here is only recorded, because a constructor has no result to return.
Hasher::Hasher(HashAlgorithm algorithm) : m_state(std::make_unique<State>())
{
    evp::Md md = fetchDigest(algorithm);
    m_state->ctx.reset(EVP_MD_CTX_new());
    m_state->failed =
        !md || !m_state->ctx || EVP_DigestInit_ex2(m_state->ctx.get(), md.get(), nullptr) != 1;
}

// The destructor and the moves are defaulted here, where State is a complete type, as the owning
// pointer needs that to delete it.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher &&) noexcept = default;
Hasher &Hasher::operator=(Hasher &&) noexcept = default;

void Hasher::update(QByteArrayView data)
{
    // A moved-from Hasher has no state. Like a failed or finished one, it ignores further data,
    // and finish() reports the error.
    if (!m_state || m_state->failed || m_state->finished)
        return;
    for (qsizetype at = 0; at < data.size(); at += evp::kMaxUpdateChunk) {
        const QByteArrayView slice =
            data.sliced(at, std::min(evp::kMaxUpdateChunk, data.size() - at));
        if (EVP_DigestUpdate(m_state->ctx.get(), slice.data(), size_t(slice.size())) != 1) {
            m_state->failed = true;
            return;
        }
    }
}

CryptoResult Hasher::finish()
{
    if (!m_state || m_state->failed || m_state->finished)
        return CryptoResult::failure(CryptoError::BackendFailure);
    // Set before the final call, so a context is never finalised twice, even if that call fails. A
    // second finish() gives BackendFailure.
    m_state->finished = true;
    QByteArray digest(EVP_MD_CTX_get_size(m_state->ctx.get()), Qt::Uninitialized);
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(m_state->ctx.get(), reinterpret_cast<unsigned char *>(digest.data()),
                           &written) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    digest.resize(written);
    return CryptoResult::success(std::move(digest));
}

CryptoResult hash(HashAlgorithm algorithm, QByteArrayView data)
{
    Hasher hasher(algorithm);
    hasher.update(data);
    return hasher.finish();
}

CryptoResult hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data)
{
    evp::Mac mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
    if (!mac)
        return CryptoResult::failure(CryptoError::BackendFailure);
    evp::MacCtx ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        return CryptoResult::failure(CryptoError::BackendFailure);
    // The length 0 makes OpenSSL measure the string itself. The const_cast is needed because the
    // constructor function takes a non-const pointer, though the name is only read.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char *>(digestName(algorithm)), 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_init(ctx.get(), bytesOf(key), size_t(key.size()), params) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    // Empty data skips the loop, and the final call still yields the HMAC of an empty message.
    for (qsizetype at = 0; at < data.size(); at += evp::kMaxUpdateChunk) {
        const QByteArrayView slice =
            data.sliced(at, std::min(evp::kMaxUpdateChunk, data.size() - at));
        if (EVP_MAC_update(ctx.get(), bytesOf(slice), size_t(slice.size())) != 1)
            return CryptoResult::failure(CryptoError::BackendFailure);
    }
    // The size can be asked for only after the init call, which is what binds the digest to the
    // context.
    QByteArray out(qsizetype(EVP_MAC_CTX_get_mac_size(ctx.get())), Qt::Uninitialized);
    size_t written = 0;
    if (EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                      size_t(out.size())) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    out.resize(qsizetype(written));
    return CryptoResult::success(std::move(out));
}

CryptoResult pbkdf2(HashAlgorithm prf, QByteArrayView password, QByteArrayView salt,
                    quint32 iterations, int keyLength)
{
    // OpenSSL takes these lengths and the iteration count as int, so larger values are refused
    // before the casts below. An empty password or salt is accepted.
    if (iterations == 0 || iterations > quint32(INT_MAX) || keyLength <= 0 ||
        password.size() > INT_MAX || salt.size() > INT_MAX)
        return CryptoResult::failure(CryptoError::InvalidInput);
    evp::Md md = fetchDigest(prf);
    if (!md)
        return CryptoResult::failure(CryptoError::BackendFailure);
    // The key may be longer than one digest: 40 bytes with SHA-256 takes two blocks, the second
    // cut to 8 bytes, and each block costs the full number of iterations.
    QByteArray key(keyLength, '\0');
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(bytesOf(password)), int(password.size()),
                          bytesOf(salt), int(salt.size()), int(iterations), md.get(), keyLength,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    return CryptoResult::success(std::move(key));
}

} // namespace ulvo
