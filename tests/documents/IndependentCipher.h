#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace ulvo::test {

struct IndependentResult
{
    int exitCode = -1;
    QByteArray bytes;
};

// Runs the reference implementation of the document cipher (independent_cipher.py, on Python's
// cryptography package) on one blob: op "encrypt" or "decrypt". The secret travels on standard
// input, never in the child's argument list. Exit code 2 means the tag did not verify.
inline IndependentResult runIndependent(const char *op, const QString &secret,
                                        const QByteArray &data)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(ULVO_INDEPENDENT_CIPHER_SCRIPT)});
    if (!python.waitForStarted(10000))
        return {};
    const QJsonObject request{{QStringLiteral("op"), QString::fromLatin1(op)},
                              {QStringLiteral("secret"), secret},
                              {QStringLiteral("data"), QString::fromLatin1(data.toHex())}};
    python.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(30000))
        return {};
    return {python.exitCode(), QByteArray::fromHex(python.readAllStandardOutput())};
}

} // namespace ulvo::test
