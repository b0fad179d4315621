#pragma once

#include "core/SecureValueCipher.h"

namespace ulvo {

// Seals secure option values and collection rows with the document cipher under the default
// secret from the keychain. The application installs one at start-up:
//     SecureValueCipher::install(std::make_shared<DefaultSecretCipher>());
//
// The secret is read anew for every value and created only when the keychain reports that there
// is none; a keychain that cannot be read (locked, no service) makes the call fail, so nothing is
// written in plain text and no second secret ever replaces the first. Safe from any thread.
class DefaultSecretCipher final : public SecureValueCipher
{
public:
    CodingResult<QByteArray> seal(const QByteArray &plain) override;
    CodingResult<QByteArray> open(const QByteArray &sealed) override;
};

} // namespace ulvo
