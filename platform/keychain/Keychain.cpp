/*
 * Implements what is common to all keychains: picking one item among several matches, holding the
 * process-wide instance, and checking arguments. find() relies on the virtual search() for the
 * items, then chooses one and wipes the secrets of the rest. shared(), install() and
 * installation() work on function-local statics behind one mutex.
 */
#include "platform/keychain/Keychain.h"

#include "platform/crypto/Wipe.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <algorithm>
#include <mutex>

namespace ulvo {
namespace {

std::mutex &sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared pointer itself, so sharedMutex() must be held for as long as
// the reference is used.
std::shared_ptr<Keychain> &sharedKeychain()
{
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}

quint64 &installations()
{
    static quint64 count = 0;
    return count;
}

} // namespace

void KeychainItem::wipeSecret()
{
    wipe(secret);
}

KeychainResult<KeychainItem> Keychain::find(const KeychainAttributes &match)
{
    KeychainResult<std::vector<KeychainItem>> found = search(match, true);
    if (!found)
        return {{}, found.error, found.message};
    std::vector<KeychainItem> &items = found.value;
    // Unlocked sorts before locked, then older before newer, then by secret bytes. With a locked
    // item created at 5 and unlocked ones at 9 and 7, the one at 7 is chosen.
    const auto first = [](const KeychainItem &a, const KeychainItem &b) {
        if (a.locked != b.locked)
            return !a.locked;
        if (a.created != b.created)
            return a.created < b.created;
        return a.secret < b.secret;
    };
    const auto chosen = std::min_element(items.begin(), items.end(), first);
    KeychainResult<KeychainItem> result;
    // A locked winner means that every match is locked, since an unlocked one would have sorted
    // before it.
    if (chosen == items.end())
        result = {{}, KeychainError::NotFound, QStringLiteral("No matching keychain item.")};
    else if (chosen->locked)
        result = {
            {}, KeychainError::Locked, QStringLiteral("The keyring holding the item is locked.")};
    else
        result.value = std::move(*chosen);
    // This has to follow the choice, because the comparison reads the secrets. The chosen secret
    // has already moved into `result` and is not affected.
    for (KeychainItem &item : items)
        item.wipeSecret();
    return result;
}

std::shared_ptr<Keychain> Keychain::shared()
{
    std::lock_guard lock(sharedMutex());
    // The default store is created on first use, and again after install() was given a null
    // pointer. Creating it does not advance installations().
    if (!sharedKeychain())
        sharedKeychain() = std::make_shared<SecretServiceKeychain>();
    return sharedKeychain();
}

void Keychain::install(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(sharedMutex());
    sharedKeychain() = std::move(keychain);
    ++installations();
}

quint64 Keychain::installation()
{
    std::lock_guard lock(sharedMutex());
    return installations();
}

KeychainStatus Keychain::checkMatch(const KeychainAttributes &match)
{
    // matches() accepts every item when `match` is empty, so a removal would otherwise clear the
    // whole store.
    if (match.isEmpty())
        return {KeychainError::InvalidArgument,
                QStringLiteral("A keychain match needs at least one attribute.")};
    return checkAttributes(match);
}

KeychainStatus Keychain::checkAttributes(const KeychainAttributes &attributes)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (it.key().contains(QChar::Null) || it.value().contains(QChar::Null))
            return {KeychainError::InvalidArgument,
                    QStringLiteral("A keychain attribute cannot hold a NUL character.")};
    }
    return {};
}

KeychainStatus Keychain::checkItem(const KeychainItem &item, const KeychainAttributes &match)
{
    if (KeychainStatus status = checkMatch(match); !status)
        return status;
    if (KeychainStatus status = checkAttributes(item.attributes); !status)
        return status;
    // An item stored without these attributes could not be found again by the same match:
    // {service: s} is refused for the match {account: a}.
    if (!matches(item.attributes, match))
        return {KeychainError::InvalidArgument,
                QStringLiteral("A keychain item must carry the attributes it is matched by.")};
    return {};
}

bool Keychain::matches(const KeychainAttributes &attributes, const KeychainAttributes &match)
{
    // The test runs one way: {service: s, account: a} satisfies the match {service: s}, but not
    // the reverse. An absent key differs from one with an empty value.
    for (auto it = match.cbegin(); it != match.cend(); ++it) {
        const auto found = attributes.constFind(it.key());
        if (found == attributes.cend() || found.value() != it.value())
            return false;
    }
    return true;
}

} // namespace ulvo
