#pragma once

#include "platform/keychain/Keychain.h"

#include <atomic>
#include <chrono>

namespace ulvo {

// The keychain of the desktop session: the freedesktop Secret Service (gnome-keyring, KWallet's
// bridge, KeePassXC ...) reached through libsecret over the session bus. Secrets cross the bus
// inside an encrypted session, and items are written to the default collection (the "login"
// keyring on most desktops).
//
// We never ask the service to unlock anything: that would pop up a password prompt from a
// background thread or hang a headless run. A locked keyring is reported as Locked instead.
// Each call opens the service afresh and blocks until the service answers or kAnswerTimeout has
// passed; call it off the main thread where a slow keyring would freeze the interface. A service
// that let a call time out is taken as gone for the rest of this object's life (the session):
// later calls fail with NoService at once instead of waiting again.
class SecretServiceKeychain final : public Keychain
{
public:
    // How long one call (all the bus round trips of one search or write) may wait. The bus's own
    // time-out is far longer; a keyring that answers at all does so well within this.
    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};

    KeychainResult<std::vector<KeychainItem>> search(const KeychainAttributes &match,
                                                     bool loadSecrets) override;
    KeychainStatus add(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus replace(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus remove(const KeychainAttributes &match) override;

private:
    // Runs `call` with a cancellable that expires after kAnswerTimeout.
    template <typename Call> auto answered(Call call) -> decltype(call(nullptr));
    static QString silenceMessage();

    std::atomic<bool> m_silent{false};
};

} // namespace ulvo
