#pragma once

#include "records/SecureValueCipher.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <memory>

namespace ulvo::test {

// A stand-in for the application's cipher with the same stored layout (8 salt bytes, cipher
// text, 16-byte tag) and the same failure modes: no secret, and a tag that does not verify. Core
// tests use it so they need neither the keychain nor OpenSSL.
class TestSecureValueCipher : public SecureValueCipher
{
public:
    QByteArray secret = "test-default-secret";
    bool secretAvailable = true;
    int sealCount = 0;
    int openCount = 0;

    CodingResult<QByteArray> seal(const QByteArray &plain) override
    {
        if (!secretAvailable)
            return noSecret();
        ++sealCount;
        QByteArray salt(8, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 2);
        const QByteArray body = crypt(plain, salt);
        return salt + body + tag(salt + body);
    }

    CodingResult<QByteArray> open(const QByteArray &sealed) override
    {
        if (!secretAvailable)
            return noSecret();
        ++openCount;
        if (sealed.size() < 24)
            return CodingError{CodingError::Kind::dataCorrupted, QStringLiteral("too short"), {}};
        const QByteArray salt = sealed.left(8);
        const QByteArray body = sealed.mid(8, sealed.size() - 24);
        if (tag(salt + body) != sealed.right(16))
            return CodingError{
                CodingError::Kind::dataCorrupted, QStringLiteral("tag does not verify"), {}};
        return crypt(body, salt);
    }

private:
    static CodingError noSecret()
    {
        return {CodingError::Kind::invalidValue, QStringLiteral("no default secret"), {}};
    }

    QByteArray crypt(const QByteArray &data, const QByteArray &salt) const
    {
        QByteArray out = data;
        QByteArray stream;
        for (int block = 0; stream.size() < data.size(); ++block)
            stream += QCryptographicHash::hash(secret + salt + QByteArray::number(block),
                                               QCryptographicHash::Sha256);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = char(out[i] ^ stream[i]);
        return out;
    }

    QByteArray tag(const QByteArray &data) const
    {
        return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256).left(16);
    }
};

// Installs a fresh test cipher for the lifetime of a test and removes it afterwards.
struct InstalledTestCipher
{
    std::shared_ptr<TestSecureValueCipher> cipher = std::make_shared<TestSecureValueCipher>();
    InstalledTestCipher() { SecureValueCipher::install(cipher); }
    ~InstalledTestCipher() { SecureValueCipher::install(nullptr); }
};

} // namespace ulvo::test
