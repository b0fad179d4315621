#include "platform/crypto/Pkcs12.h"

#include "platform/crypto/EvpHandle.h"
#include "platform/crypto/Wipe.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>

namespace ulvo {
namespace {

using Bio = std::unique_ptr<BIO, evp::Deleter<&BIO_free_all>>;
using X509Handle = std::unique_ptr<X509, evp::Deleter<&X509_free>>;
using PrivateKey = std::unique_ptr<EVP_PKEY, evp::Deleter<&EVP_PKEY_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, evp::Deleter<&PKCS12_free>>;

void freeCertificateStack(STACK_OF(X509) * stack)
{
    sk_X509_pop_free(stack, X509_free);
}
using CertificateStack = std::unique_ptr<STACK_OF(X509), evp::Deleter<&freeCertificateStack>>;

Pkcs12Result failure(const QString &reason)
{
    // What OpenSSL queued on this thread belongs to this failure only.
    ERR_clear_error();
    return {{}, reason};
}

Bio readBio(QByteArrayView bytes)
{
    if (bytes.size() > INT_MAX)
        return nullptr;
    return Bio(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
}

struct PassphraseView
{
    QByteArrayView passphrase;
    bool asked = false;
};

// Hands the decoder the passphrase; never prompts.
int passphraseCallback(char *buffer, int size, int, void *userData)
{
    auto *view = static_cast<PassphraseView *>(userData);
    view->asked = true;
    if (view->passphrase.size() > size)
        return -1;
    std::memcpy(buffer, view->passphrase.data(), size_t(view->passphrase.size()));
    return int(view->passphrase.size());
}

} // namespace

Pkcs12Result pkcs12FromPem(QByteArrayView pem, QByteArrayView passphrase)
{
    if (passphrase.size() > INT_MAX - 1)
        return failure(QStringLiteral("The passphrase is too long"));

    if (pem.isEmpty())
        return failure(QStringLiteral("The file holds no PEM certificate"));
    // The certificate, and after it whatever else the text holds: the key and the chain.
    Bio certificates = readBio(pem);
    if (!certificates)
        return failure(QStringLiteral("The certificate is too large"));
    X509Handle certificate(PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        return failure(QStringLiteral("The file holds no PEM certificate"));
    CertificateStack chain(sk_X509_new_null());
    if (!chain)
        return failure(QStringLiteral("Out of memory"));
    while (X509 *next = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr)) {
        if (sk_X509_push(chain.get(), next) <= 0) {
            X509_free(next);
            return failure(QStringLiteral("Out of memory"));
        }
    }

    Bio keys = readBio(pem);
    if (!keys)
        return failure(QStringLiteral("The certificate is too large"));
    PassphraseView view{passphrase};
    PrivateKey key(PEM_read_bio_PrivateKey(keys.get(), nullptr, &passphraseCallback, &view));
    if (!key) {
        return failure(view.asked ? QStringLiteral("Wrong passphrase for the private key")
                                  : QStringLiteral("The file holds no private key"));
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        return failure(QStringLiteral("The private key does not belong to the certificate"));

    // OpenSSL wants a NUL-terminated passphrase.
    QByteArray terminated(passphrase.data(), passphrase.size());
    Pkcs12 bundle(PKCS12_create(terminated.constData(), nullptr, key.get(), certificate.get(),
                                sk_X509_num(chain.get()) > 0 ? chain.get() : nullptr, 0, 0, 0, 0,
                                0));
    wipe(terminated);
    if (!bundle)
        return failure(QStringLiteral("The certificate could not be packed"));

    Bio out(BIO_new(BIO_s_mem()));
    if (!out || i2d_PKCS12_bio(out.get(), bundle.get()) != 1)
        return failure(QStringLiteral("The certificate could not be packed"));
    char *data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    if (length <= 0 || !data)
        return failure(QStringLiteral("The certificate could not be packed"));
    return {QByteArray(data, qsizetype(length)), {}};
}

} // namespace ulvo
