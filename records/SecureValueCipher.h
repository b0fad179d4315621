#pragma once

#include "base/CodingResult.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <memory>

namespace ulvo {

Q_DECLARE_LOGGING_CATEGORY(lcSecureValues)

// Seals and opens single secure values (option values, collection rows) with the application's
// default secret. The model cannot reach the keychain or the document cipher itself, so the
// application installs an implementation at start-up; until then every call fails and secure
// values are neither written nor opened.
//
// Implementations must tell "no secret yet" from "the keychain failed": a missing default secret
// may be created (added, never replacing an item), but a failed read must never lead to a new
// secret, which would make every value sealed under the old one unreadable.
class SecureValueCipher
{
public:
    virtual ~SecureValueCipher() = default;

    // The stored form of `plain`: fresh salt, cipher text and tag. Fails with invalidValue when
    // no secret is available or the cipher fails; the caller must then not write the value.
    virtual CodingResult<QByteArray> seal(const QByteArray &plain) = 0;
    // The plain bytes of a sealed value. Fails when no secret is available or the bytes do not
    // open with it (another secret, damaged bytes); the caller keeps the sealed bytes.
    virtual CodingResult<QByteArray> open(const QByteArray &sealed) = 0;

    // The implementation every secure value uses; may be null. Safe from any thread.
    static std::shared_ptr<SecureValueCipher> installed();
    static void install(std::shared_ptr<SecureValueCipher> cipher);

    // Through the installed cipher, failing with a clear error when none is installed. An empty
    // value is stored empty: it hides nothing, and sealing it would make a document that merely
    // has an unused secure field unsavable without a keychain. `field` names the value's key
    // (an option key, a collection row's key) for lastSealFailure().
    static CodingResult<QByteArray> sealWithDefaultSecret(const QByteArray &plain,
                                                          const QString &field = {});
    static CodingResult<QByteArray> openWithDefaultSecret(const QByteArray &sealed);

    // The field of the last seal on this thread that failed, until clearSealFailure(). Stored
    // record coders report only that a value could not be encoded; the file writer asks here
    // which field it was, to tell the user.
    static QString lastSealFailure();
    static void clearSealFailure();
};

} // namespace ulvo
