#pragma once

#include "platform/keychain/Keychain.h"

namespace ulvo {

// The keychain of the desktop session: the freedesktop Secret Service (gnome-keyring, KWallet's
// bridge, KeePassXC ...) reached through libsecret over the session bus. Secrets cross the bus
// inside an encrypted session, and items are written to the default collection (the "login"
// keyring on most desktops).
//
// We never ask the service to unlock anything: that would pop up a password prompt from a
// background thread or hang a headless run. A locked keyring is reported as Locked instead.
// Each call opens the service afresh and blocks until the bus answers; call it off the main
// thread where a slow keyring would freeze the interface.
class SecretServiceKeychain final : public Keychain
{
public:
    KeychainResult<std::vector<KeychainItem>> search(const KeychainAttributes &match,
                                                     bool loadSecrets) override;
    KeychainStatus add(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus replace(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus remove(const KeychainAttributes &match) override;
};

} // namespace ulvo
