#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace ulvo {

// PKCS#12 data, or why none could be made. On failure `bytes` is empty.
struct [[nodiscard]] Pkcs12Result
{
    QByteArray bytes;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Packs a client identity given as PEM text (its certificate first, then its private key,
// encrypted with `passphrase` or not, and any further certificates of its chain, in one text)
// into PKCS#12 data protected by the same passphrase. Everything happens in memory: no file, no
// process. Fails with a reason a user can act on: no certificate, no key, a wrong passphrase, a
// key that does not belong to the certificate. Any thread.
Pkcs12Result pkcs12FromPem(QByteArrayView pem, QByteArrayView passphrase);

} // namespace ulvo
