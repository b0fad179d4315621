#include "platform/crypto/RsaSignature.h"

#include "platform/crypto/EvpHandle.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <climits>

namespace ulvo {

namespace {

using MemoryBio = std::unique_ptr<BIO, evp::Deleter<&BIO_free>>;
using PrivateKey = std::unique_ptr<EVP_PKEY, evp::Deleter<&EVP_PKEY_free>>;

// Answers OpenSSL's passphrase request with none, so an encrypted key fails instead of
// prompting.
int noPassphrase(char *, int, int, void *)
{
    return -1;
}

} // namespace

CryptoResult rsaSha1Signature(QByteArrayView pem, QByteArrayView data)
{
    if (pem.isEmpty() || pem.size() > INT_MAX)
        return CryptoResult::failure(CryptoError::InvalidInput);
    const MemoryBio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio)
        return CryptoResult::failure(CryptoError::BackendFailure);
    const PrivateKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &noPassphrase, nullptr));
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
        return CryptoResult::failure(CryptoError::InvalidInput);

    const evp::MdCtx context(EVP_MD_CTX_new());
    size_t length = 0;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char *>(data.data()), data.size()) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.data()), data.size()) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    signature.truncate(qsizetype(length));
    return CryptoResult::success(std::move(signature));
}

} // namespace ulvo
