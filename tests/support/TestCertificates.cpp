/*
 * Runs the openssl command line through four steps in one folder, then joins two of their results
 * into the client PEM. The order matters: the CA made first signs the server and client
 * certificates, and the PKCS#12 export reads the client's certificate and key. The first step to
 * fail ends the run and leaves its message in `error`, which ok() tests.
 */
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace ulvo::test {

namespace {

// Runs openssl in `folder`; the error text when it fails.
QString openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // The message is never empty, even when openssl could not start and wrote nothing, so the
    // caller's isEmpty() test still sees the failure.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2")
            .arg(arguments.join(QLatin1Char(' ')),
                 QString::fromUtf8(process.readAllStandardError()));
    return {};
}

// Elliptic-curve keys: made in milliseconds, unlike RSA.
QStringList newKey()
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1")};
}

} // namespace

TestCertificates TestCertificates::make(const QString &folder)
{
    TestCertificates made;
    const QDir dir(folder);
    made.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    made.serverCertificate = dir.filePath(QStringLiteral("server.pem"));
    made.serverKey = dir.filePath(QStringLiteral("server.key"));
    made.clientPem = dir.filePath(QStringLiteral("client.pem"));
    made.clientP12 = dir.filePath(QStringLiteral("client.p12"));
    made.passphrase = QStringLiteral("client pass");
    const QString pass = QStringLiteral("pass:") + made.passphrase;

    // The bare file names resolve in `folder`, openssl's working directory. -nodes leaves the CA
    // and server keys unencrypted; the client key is encrypted with `pass`, which the export needs
    // again to read it.
    const QList<QStringList> steps = {
        QStringList{"req", "-x509", "-nodes", "-days", "2", "-subj", "/CN=Ulvo Test CA", "-keyout",
                    "ca.key", "-out", "ca.pem"} +
            newKey(),
        QStringList{"req", "-x509", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-CA",
                    "ca.pem", "-CAkey", "ca.key", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", "server.key", "-out", "server.pem"} +
            newKey(),
        QStringList{"req", "-x509", "-days", "2", "-subj", "/CN=Ulvo Test Client", "-CA", "ca.pem",
                    "-CAkey", "ca.key", "-passout", pass, "-keyout", "client.key", "-out",
                    "client.crt"} +
            newKey(),
        QStringList{"pkcs12", "-export", "-in", "client.crt", "-inkey", "client.key", "-passin",
                    pass, "-passout", pass, "-out", "client.p12"},
    };
    for (const QStringList &step : steps) {
        made.error = openssl(folder, step);
        if (!made.error.isEmpty())
            return made;
    }
    // The key is copied as openssl wrote it, still encrypted, so loading client.pem takes the
    // passphrase.
    QFile pem(made.clientPem);
    QFile certificate(dir.filePath(QStringLiteral("client.crt")));
    QFile key(dir.filePath(QStringLiteral("client.key")));
    if (!pem.open(QIODevice::WriteOnly) || !certificate.open(QIODevice::ReadOnly) ||
        !key.open(QIODevice::ReadOnly))
        made.error = QStringLiteral("cannot write %1").arg(made.clientPem);
    else
        pem.write(certificate.readAll() + key.readAll());
    return made;
}

} // namespace ulvo::test
