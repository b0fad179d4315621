/*
 * Holds one process-wide cipher behind a mutex and routes sealing and opening through it. Callers
 * copy the shared pointer under the lock and run the cipher after releasing it, so a slow
 * operation does not hold up install(), and a replaced cipher lives until its last call ends.
 */
#include "records/SecureValueCipher.h"

#include <mutex>

namespace ulvo {

Q_LOGGING_CATEGORY(lcSecureValues, "ulvo.securevalues")

namespace {

std::mutex &registryMutex()
{
    // A function-local static is built on first use, so installing does not depend on the
    // initialisation order of other globals.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecureValueCipher> &registered()
{
    static std::shared_ptr<SecureValueCipher> cipher;
    return cipher;
}

QString &lastFailedField()
{
    // One string per thread, so a save does not pick up a field that failed on another thread.
    thread_local QString field;
    return field;
}

CodingError noCipher()
{
    return {CodingError::Kind::invalidValue,
            QStringLiteral("No default secret is available for secure values."),
            {}};
}

} // namespace

std::shared_ptr<SecureValueCipher> SecureValueCipher::installed()
{
    std::lock_guard lock(registryMutex());
    return registered();
}

void SecureValueCipher::install(std::shared_ptr<SecureValueCipher> cipher)
{
    std::lock_guard lock(registryMutex());
    registered() = std::move(cipher);
}

CodingResult<QByteArray> SecureValueCipher::sealWithDefaultSecret(const QByteArray &plain,
                                                                  const QString &field)
{
    if (plain.isEmpty())
        return QByteArray();
    const auto cipher = installed();
    CodingResult<QByteArray> sealed = cipher ? cipher->seal(plain) : noCipher();
    // A later success leaves the name in place; call clearSealFailure() before a new series of
    // seals.
    if (!sealed)
        lastFailedField() = field;
    return sealed;
}

CodingResult<QByteArray> SecureValueCipher::openWithDefaultSecret(const QByteArray &sealed)
{
    // Sealed bytes are never empty (salt and tag alone are longer): empty is an empty value.
    if (sealed.isEmpty())
        return QByteArray();
    if (const auto cipher = installed())
        return cipher->open(sealed);
    return noCipher();
}

QString SecureValueCipher::lastSealFailure()
{
    return lastFailedField();
}

void SecureValueCipher::clearSealFailure()
{
    lastFailedField().clear();
}

} // namespace ulvo
