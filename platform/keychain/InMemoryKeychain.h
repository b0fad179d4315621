#pragma once

#include "platform/keychain/Keychain.h"

#include <mutex>

namespace ulvo {

// A keychain that lives in process memory, for unit tests only: secrets kept here are gone when
// the process ends. failWith() makes every later call fail as a locked or missing keyring would,
// so callers' handling of a failed read can be tested without a Secret Service; an item added
// with `locked` set stays locked, as one in a locked keyring would. Items are stamped with their
// write order as `created`.
class InMemoryKeychain final : public Keychain
{
public:
    KeychainResult<std::vector<KeychainItem>> search(const KeychainAttributes &match,
                                                     bool loadSecrets) override;
    KeychainStatus add(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus replace(const KeychainItem &item, const KeychainAttributes &match) override;
    KeychainStatus remove(const KeychainAttributes &match) override;

    // KeychainError::None makes calls succeed again.
    void failWith(KeychainError error);
    // Every item, secrets included, in the order they were written.
    std::vector<KeychainItem> items() const;

private:
    KeychainStatus failure() const;
    KeychainItem stamped(KeychainItem item);

    mutable std::mutex m_mutex;
    std::vector<KeychainItem> m_items;
    KeychainError m_failure = KeychainError::None;
    qint64 m_writes = 0;
};

} // namespace ulvo
