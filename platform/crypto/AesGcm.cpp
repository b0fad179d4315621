/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP interface. seal() and open() follow
 * the same steps: check the sizes, set up a context, feed the additional data, transform the text
 * and finish. That order is fixed by GCM, which authenticates the additional data ahead of the
 * text. seal() reads the tag out after finishing, while open() has to supply it before.
 */
#include "platform/crypto/AesGcm.h"

#include "platform/crypto/EvpHandle.h"
#include "platform/crypto/Wipe.h"

#include <algorithm>
#include <climits>

namespace ulvo::aes256gcm {
namespace {

auto bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// Sets up the context for one direction; the IV length must be set before key and IV.
evp::CipherCtx makeContext(bool encrypting, QByteArrayView key, QByteArrayView iv)
{
    evp::CipherCtx ctx(EVP_CIPHER_CTX_new());
    const int enc = encrypting ? 1 : 0;
    // The first init picks only the cipher, which the IV length call needs in place; the second
    // supplies key and IV. A failure at any step returns an empty owner, and the context is freed
    // on the way out.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(iv), enc) != 1)
        return {};
    return ctx;
}

bool feedAdditionalData(EVP_CIPHER_CTX *ctx, QByteArrayView aad)
{
    for (qsizetype at = 0; at < aad.size(); at += evp::kMaxUpdateChunk) {
        const QByteArrayView slice =
            aad.sliced(at, std::min(evp::kMaxUpdateChunk, aad.size() - at));
        int ignored = 0;
        // A null output pointer is what tells OpenSSL that these bytes are additional data and not
        // text. Empty additional data skips the loop, which equals passing none.
        if (EVP_CipherUpdate(ctx, nullptr, &ignored, bytes(slice), int(slice.size())) != 1)
            return false;
    }
    return true;
}

// GCM is a stream mode: output length always equals input length, so one buffer of the input's
// size is enough and the final call writes nothing.
bool transform(EVP_CIPHER_CTX *ctx, QByteArrayView in, QByteArray &out)
{
    out.resize(in.size());
    for (qsizetype at = 0; at < in.size(); at += evp::kMaxUpdateChunk) {
        const QByteArrayView slice = in.sliced(at, std::min(evp::kMaxUpdateChunk, in.size() - at));
        int written = 0;
        // Each slice lands at its own input offset, which is right only if the earlier slices
        // wrote their full length; hence the check on `written`.
        if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data() + at), &written,
                             bytes(slice), int(slice.size())) != 1 ||
            written != slice.size())
            return false;
    }
    return true;
}

bool validKeyAndIv(QByteArrayView key, QByteArrayView iv)
{
    // The upper limit on the IV keeps the cast to int in makeContext() from overflowing.
    return key.size() == kKeyLength && !iv.empty() && iv.size() <= INT_MAX;
}

} // namespace

CryptoResult seal(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext,
                  QByteArrayView additionalData)
{
    if (!validKeyAndIv(key, iv))
        return CryptoResult::failure(CryptoError::InvalidInput);
    evp::CipherCtx ctx = makeContext(true, key, iv);
    if (!ctx)
        return CryptoResult::failure(CryptoError::BackendFailure);

    QByteArray out;
    int finalBytes = 0;
    if (!feedAdditionalData(ctx.get(), additionalData) || !transform(ctx.get(), plaintext, out) ||
        EVP_CipherFinal_ex(ctx.get(), nullptr, &finalBytes) != 1 || finalBytes != 0)
        return CryptoResult::failure(CryptoError::BackendFailure);

    QByteArray tag(kTagLength, Qt::Uninitialized);
    // The tag exists only once the final call has succeeded. Five bytes of plaintext give 21 bytes
    // of output, and an empty plaintext gives the 16-byte tag alone.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag.data()) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);
    out.append(tag);
    return CryptoResult::success(std::move(out));
}

CryptoResult open(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertextAndTag,
                  QByteArrayView additionalData)
{
    if (!validKeyAndIv(key, iv) || ciphertextAndTag.size() < kTagLength)
        return CryptoResult::failure(CryptoError::InvalidInput);
    // An input of exactly 16 bytes is valid: the ciphertext is empty and the tag still gets
    // checked.
    const QByteArrayView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - kTagLength);
    QByteArray tag = ciphertextAndTag.last(kTagLength).toByteArray();

    evp::CipherCtx ctx = makeContext(false, key, iv);
    if (!ctx)
        return CryptoResult::failure(CryptoError::BackendFailure);

    // Decrypted bytes are not verified until the final call has checked the tag: whichever step
    // fails, they are wiped before the buffer is released.
    QByteArray out;
    // Declared after `out` so that it is destroyed first, while the buffer still exists.
    WipeUnlessKept unverified(out);
    if (!feedAdditionalData(ctx.get(), additionalData) || !transform(ctx.get(), ciphertext, out) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1)
        return CryptoResult::failure(CryptoError::BackendFailure);

    int finalBytes = 0;
    // Only this call compares the tags, so only its failure is reported as AuthenticationFailed;
    // earlier failures count as backend errors.
    if (EVP_CipherFinal_ex(ctx.get(), nullptr, &finalBytes) != 1)
        return CryptoResult::failure(CryptoError::AuthenticationFailed);
    unverified.keep();
    return CryptoResult::success(std::move(out));
}

} // namespace ulvo::aes256gcm
