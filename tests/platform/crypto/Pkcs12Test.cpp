/*
 * Packs PEM text into PKCS#12 with pkcs12FromPem and has OpenSSL open the result again.
 * TestCertificates writes the identities into a temporary directory, readAll loads them, and
 * openedSubject turns packed bytes back into a certificate subject. One string comparison
 * therefore covers the passphrase, the key and the certificate together. Inputs that must fail run
 * through a table of expected error texts.
 */
#include "platform/crypto/Pkcs12.h"

#include "tests/support/QStringPrinter.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ulvo {
namespace {

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The subject of the certificate PKCS#12 data holds, when it opens with the passphrase and
// holds a key too.
QString openedSubject(const QByteArray &data, const QByteArray &passphrase)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    // d2i_PKCS12 moves the pointer it is given past what it read, so it gets a local copy and not
    // the array's own pointer.
    PKCS12 *bundle = d2i_PKCS12(nullptr, &bytes, long(data.size()));
    if (!bundle)
        return {};
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *chain = nullptr;
    // Parsing fails on a wrong passphrase, which leaves the subject empty; the check with "other"
    // relies on that.
    const bool parsed =
        PKCS12_parse(bundle, passphrase.constData(), &key, &certificate, &chain) == 1;
    PKCS12_free(bundle);
    QString subject;
    if (parsed && key && certificate) {
        char name[256] = {};
        X509_NAME_oneline(X509_get_subject_name(certificate), name, sizeof name);
        subject = QString::fromUtf8(name);
    }
    // The OpenSSL free functions accept null, so this cleanup also serves a parse that failed and
    // filled in nothing.
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    return subject;
}

TEST(Pkcs12Test, PacksAPemIdentityInMemory)
{
    QTemporaryDir dir;
    const auto made = test::TestCertificates::make(dir.path());
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    const QByteArray passphrase = made.passphrase.toUtf8();

    // An encrypted key beside its certificate.
    const Pkcs12Result packed = pkcs12FromPem(readAll(made.clientPem), passphrase);
    ASSERT_TRUE(packed.ok()) << packed.error.toStdString();
    EXPECT_EQ(openedSubject(packed.bytes, passphrase), "/CN=Ulvo Test Client");
    EXPECT_TRUE(openedSubject(packed.bytes, "other").isEmpty());

    // A key without encryption, the key first.
    const QByteArray plain = readAll(made.serverKey) + readAll(made.serverCertificate);
    const Pkcs12Result unencrypted = pkcs12FromPem(plain, "");
    ASSERT_TRUE(unencrypted.ok()) << unencrypted.error.toStdString();
    EXPECT_EQ(openedSubject(unencrypted.bytes, ""), "/CN=127.0.0.1");

    struct Case
    {
        const char *what;
        QByteArray pem;
        QByteArray passphrase;
        QString error;
    };
    // In the mismatch case the server certificate stands first and the client's certificate and
    // key follow, so the key is expected to be held against the first certificate.
    const Case failures[] = {
        {"wrong passphrase", readAll(made.clientPem), "wrong",
         "Wrong passphrase for the private key"},
        {"certificate only", readAll(made.serverCertificate), "", "The file holds no private key"},
        {"key of another certificate", readAll(made.serverCertificate) + readAll(made.clientPem),
         passphrase, "The private key does not belong to the certificate"},
        {"not PEM", readAll(made.clientP12), passphrase, "The file holds no PEM certificate"},
        {"empty", QByteArray(), passphrase, "The file holds no PEM certificate"},
    };
    for (const Case &c : failures) {
        const Pkcs12Result result = pkcs12FromPem(c.pem, c.passphrase);
        EXPECT_EQ(result.error, c.error) << c.what;
        // A failure must leave no partial bundle behind next to its error text.
        EXPECT_TRUE(result.bytes.isEmpty()) << c.what;
    }
}

} // namespace
} // namespace ulvo
