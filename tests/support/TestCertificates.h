#pragma once

#include <QString>

namespace ulvo::test {

// Certificates made with openssl when a test asks for them, never committed: a CA, a server
// certificate for 127.0.0.1 signed by it, and a client certificate signed by it, as a PEM file
// (certificate and encrypted key) and as PKCS#12, both protected by `passphrase`.
struct TestCertificates
{
    QString caCertificate;
    QString serverCertificate;
    QString serverKey;
    QString clientPem;
    QString clientP12;
    QString passphrase;
    // What went wrong when the files could not be made.
    QString error;

    bool ok() const { return error.isEmpty(); }

    // Makes every file inside `folder`.
    static TestCertificates make(const QString &folder);
};

} // namespace ulvo::test
