#pragma once

#include "records/SecureValueCipher.h"

namespace ulvo {

// Seals single secure values (option values, collection rows) with the document cipher under the
// default secret from the keychain. Installed once at start-up with SecureValueCipher::install.
//
// Sealing creates the default secret when the keychain has none, but never after a failed read
// (a locked keyring, no Secret Service): the value is then not written at all rather than
// written in the clear or under a fresh secret. Opening only reads the secret. The secret is
// asked for until it is read once and then kept for the session (DocumentSecrets), so a
// keyring unlocked meanwhile is picked up and a save of many values waits for the keychain at
// most once; safe from any thread.
class DefaultSecretValueCipher final : public SecureValueCipher
{
public:
    CodingResult<QByteArray> seal(const QByteArray &plain) override;
    CodingResult<QByteArray> open(const QByteArray &sealed) override;
};

} // namespace ulvo
