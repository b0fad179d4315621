#include "records/SecureValueCipher.h"

#include <mutex>

namespace ulvo {

Q_LOGGING_CATEGORY(lcSecureValues, "ulvo.securevalues")

namespace {

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecureValueCipher> &registered()
{
    static std::shared_ptr<SecureValueCipher> cipher;
    return cipher;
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

CodingResult<QByteArray> SecureValueCipher::sealWithDefaultSecret(const QByteArray &plain)
{
    if (const auto cipher = installed())
        return cipher->seal(plain);
    return noCipher();
}

CodingResult<QByteArray> SecureValueCipher::openWithDefaultSecret(const QByteArray &sealed)
{
    if (const auto cipher = installed())
        return cipher->open(sealed);
    return noCipher();
}

} // namespace ulvo
