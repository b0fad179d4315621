#include "platform/crypto/RsaPrivateKey.h"

#include "platform/crypto/EvpHandle.h"
#include "platform/crypto/Wipe.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <QByteArrayList>

namespace ulvo {
namespace {

using PrivateKey = std::unique_ptr<EVP_PKEY, evp::Deleter<&EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, evp::Deleter<&EVP_PKEY_CTX_free>>;
using DecoderCtx = std::unique_ptr<OSSL_DECODER_CTX, evp::Deleter<&OSSL_DECODER_CTX_free>>;
using EncoderCtx = std::unique_ptr<OSSL_ENCODER_CTX, evp::Deleter<&OSSL_ENCODER_CTX_free>>;

constexpr unsigned kPublicExponent = 65537;

RsaKeyResult failure(RsaKeyError error)
{
    return {{}, error};
}

// Answers the decoder's passphrase request with none, so an encrypted key fails instead of
// prompting; `asked` tells that failure apart from bytes that are no key.
int refusePassphrase(char *, size_t, size_t *, const OSSL_PARAM[], void *asked)
{
    *static_cast<bool *>(asked) = true;
    return 0;
}

struct Decoded
{
    PrivateKey key;
    RsaKeyError error = RsaKeyError::None;
};

// Any private key in DER (PKCS#8, encrypted or not, or an algorithm's own structure).
Decoded decodePrivateKey(QByteArrayView der)
{
    if (der.isEmpty())
        return {nullptr, RsaKeyError::NotAKey};
    EVP_PKEY *raw = nullptr;
    const DecoderCtx decoder(OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", nullptr, nullptr,
                                                           EVP_PKEY_KEYPAIR, nullptr, nullptr));
    if (!decoder)
        return {nullptr, RsaKeyError::BackendFailure};
    bool asked = false;
    if (OSSL_DECODER_CTX_set_passphrase_cb(decoder.get(), &refusePassphrase, &asked) != 1)
        return {nullptr, RsaKeyError::BackendFailure};
    auto *data = reinterpret_cast<const unsigned char *>(der.data());
    size_t length = size_t(der.size());
    const int decoded = OSSL_DECODER_from_data(decoder.get(), &data, &length);
    PrivateKey key(raw);
    if (decoded != 1 || !key)
        return {nullptr, asked ? RsaKeyError::Encrypted : RsaKeyError::NotAKey};
    if (!EVP_PKEY_is_a(key.get(), "RSA"))
        return {nullptr, RsaKeyError::NotRsa};
    return {std::move(key), RsaKeyError::None};
}

// The key's PKCS#1 DER ("type-specific" structure): RSAPrivateKey for `selection`
// EVP_PKEY_KEYPAIR, RSAPublicKey for EVP_PKEY_PUBLIC_KEY.
RsaKeyResult encode(EVP_PKEY *key, int selection, RsaKeyError missing)
{
    const EncoderCtx encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, selection, "DER", "type-specific", nullptr));
    if (!encoder || OSSL_ENCODER_CTX_get_num_encoders(encoder.get()) == 0)
        return failure(missing);
    unsigned char *data = nullptr;
    size_t length = 0;
    if (OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1 || !data)
        return failure(missing);
    QByteArray der(reinterpret_cast<const char *>(data), qsizetype(length));
    OPENSSL_clear_free(data, length);
    return {std::move(der), RsaKeyError::None};
}

bool isMarker(const QByteArray &line)
{
    return line.startsWith("-----BEGIN") || line.startsWith("-----END");
}

} // namespace

RsaKeyResult generateRsaPrivateKey(int bits)
{
    const PkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1)
        return failure(RsaKeyError::BackendFailure);
    unsigned modulusBits = unsigned(bits);
    unsigned exponent = kPublicExponent;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_BITS, &modulusBits),
        OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_E, &exponent),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *raw = nullptr;
    if (EVP_PKEY_CTX_set_params(context.get(), params) != 1 ||
        EVP_PKEY_generate(context.get(), &raw) != 1)
        return failure(RsaKeyError::BackendFailure);
    const PrivateKey key(raw);
    return encode(key.get(), EVP_PKEY_KEYPAIR, RsaKeyError::BackendFailure);
}

RsaKeyResult rsaPrivateKeyFromDer(QByteArrayView der)
{
    const Decoded decoded = decodePrivateKey(der);
    if (!decoded.key)
        return failure(decoded.error);
    // A public key decodes too; it has no private structure to encode.
    return encode(decoded.key.get(), EVP_PKEY_KEYPAIR, RsaKeyError::NotAKey);
}

RsaKeyResult pemBody(QByteArrayView pem)
{
    QByteArray joined;
    bool anyLine = false;
    for (QByteArray line : pem.toByteArray().split('\n')) {
        if (isMarker(line)) {
            // The marker of PKCS#8's encrypted form; its body would only fail to decode later.
            if (line.contains("ENCRYPTED"))
                return failure(RsaKeyError::Encrypted);
            continue;
        }
        // The header of the traditional encrypted form, which would fail as "not Base64".
        if (line.startsWith("Proc-Type:") && line.contains("ENCRYPTED"))
            return failure(RsaKeyError::Encrypted);
        line.replace('\r', QByteArray());
        joined += line;
        anyLine = true;
    }
    if (!anyLine)
        return failure(RsaKeyError::NoKeyData);
    auto decoded = QByteArray::fromBase64Encoding(joined, QByteArray::AbortOnBase64DecodingErrors);
    wipe(joined);
    if (!decoded)
        return failure(RsaKeyError::NotBase64);
    return {std::move(*decoded), RsaKeyError::None};
}

RsaKeyResult rsaPrivateKeyFromPem(QByteArrayView pem)
{
    RsaKeyResult body = pemBody(pem);
    if (!body)
        return body;
    RsaKeyResult key = rsaPrivateKeyFromDer(body.der);
    wipe(body.der);
    return key;
}

RsaKeyResult rsaPublicKeyDer(QByteArrayView privateKeyDer)
{
    const Decoded decoded = decodePrivateKey(privateKeyDer);
    if (!decoded.key)
        return failure(decoded.error);
    return encode(decoded.key.get(), EVP_PKEY_PUBLIC_KEY, RsaKeyError::BackendFailure);
}

QByteArray rsaPrivateKeyPem(QByteArrayView privateKeyDer)
{
    return QByteArrayLiteral("-----BEGIN RSA PRIVATE KEY-----\n") +
           privateKeyDer.toByteArray().toBase64() +
           QByteArrayLiteral("\n-----END RSA PRIVATE KEY-----");
}

} // namespace ulvo
