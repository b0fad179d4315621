/*
 * Keeps keychain items in a vector guarded by one mutex. The four keychain operations take the
 * lock, return the failure set by failWith() if there is one, and then check their arguments, so a
 * refused call leaves the items untouched. Writes append a copy numbered by stamped(), which gives
 * Keychain::find() its order among duplicates.
 */
#include "platform/keychain/InMemoryKeychain.h"

#include <algorithm>

namespace ulvo {

// The caller must hold m_mutex. Locking it here would deadlock, because std::mutex is not
// recursive.
KeychainStatus InMemoryKeychain::failure() const
{
    if (m_failure == KeychainError::None)
        return {};
    return {m_failure, QStringLiteral("The in-memory keychain was told to fail.")};
}

KeychainResult<std::vector<KeychainItem>> InMemoryKeychain::search(const KeychainAttributes &match,
                                                                   bool loadSecrets)
{
    std::lock_guard lock(m_mutex);
    if (KeychainStatus status = failure(); !status)
        return {{}, status.error, status.message};
    if (KeychainStatus status = checkMatch(match); !status)
        return {{}, status.error, status.message};
    std::vector<KeychainItem> found;
    for (const KeychainItem &item : m_items) {
        if (!matches(item.attributes, match))
            continue;
        // The secret is cleared in the copy only; the stored item keeps it for later searches.
        found.push_back(item);
        if (!loadSecrets || item.locked)
            found.back().secret.clear();
    }
    return {std::move(found), KeychainError::None, {}};
}

KeychainStatus InMemoryKeychain::add(const KeychainItem &item, const KeychainAttributes &match)
{
    std::lock_guard lock(m_mutex);
    if (KeychainStatus status = failure(); !status)
        return status;
    if (KeychainStatus status = checkItem(item, match); !status)
        return status;
    // The test and the insertion below share one lock, so two threads adding under the same match
    // cannot both succeed.
    const bool exists = std::any_of(m_items.cbegin(), m_items.cend(), [&](const KeychainItem &i) {
        return matches(i.attributes, match);
    });
    if (exists)
        return {KeychainError::AlreadyExists, QStringLiteral("A matching keychain item exists.")};
    m_items.push_back(stamped(item));
    return {};
}

KeychainStatus InMemoryKeychain::replace(const KeychainItem &item, const KeychainAttributes &match)
{
    std::lock_guard lock(m_mutex);
    if (KeychainStatus status = failure(); !status)
        return status;
    if (KeychainStatus status = checkItem(item, match); !status)
        return status;
    // Erasing must come before the insertion: checkItem() has made sure that the new item matches
    // too, so the reverse order would erase it as well.
    std::erase_if(m_items, [&](const KeychainItem &i) { return matches(i.attributes, match); });
    m_items.push_back(stamped(item));
    return {};
}

KeychainStatus InMemoryKeychain::remove(const KeychainAttributes &match)
{
    std::lock_guard lock(m_mutex);
    if (KeychainStatus status = failure(); !status)
        return status;
    if (KeychainStatus status = checkMatch(match); !status)
        return status;
    std::erase_if(m_items, [&](const KeychainItem &i) { return matches(i.attributes, match); });
    return {};
}

// Call with m_mutex held, as it advances m_writes. The first write gets 1, so a stored item never
// carries 0, the mark of an unknown time.
KeychainItem InMemoryKeychain::stamped(KeychainItem item)
{
    // A write order stands in for the creation time, so the first of several duplicates is
    // always the one written first.
    item.created = ++m_writes;
    return item;
}

void InMemoryKeychain::failWith(KeychainError error)
{
    std::lock_guard lock(m_mutex);
    // Stored items are kept, and items() still returns them while the failure is set.
    m_failure = error;
}

std::vector<KeychainItem> InMemoryKeychain::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

} // namespace ulvo
