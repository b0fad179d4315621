#include "platform/keychain/Keychain.h"

#include "platform/keychain/SecretServiceKeychain.h"

#include <mutex>

namespace ulvo {
namespace {

std::mutex &sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Keychain> &sharedKeychain()
{
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}

} // namespace

KeychainResult<KeychainItem> Keychain::find(const KeychainAttributes &match)
{
    KeychainResult<std::vector<KeychainItem>> found = search(match, true);
    if (!found)
        return {{}, found.error, found.message};
    if (found.value.empty())
        return {{}, KeychainError::NotFound, QStringLiteral("No matching keychain item.")};
    return {std::move(found.value.front()), KeychainError::None, {}};
}

std::shared_ptr<Keychain> Keychain::shared()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedKeychain())
        sharedKeychain() = std::make_shared<SecretServiceKeychain>();
    return sharedKeychain();
}

void Keychain::install(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(sharedMutex());
    sharedKeychain() = std::move(keychain);
}

KeychainStatus Keychain::checkMatch(const KeychainAttributes &match)
{
    if (match.isEmpty())
        return {KeychainError::InvalidArgument,
                QStringLiteral("A keychain match needs at least one attribute.")};
    return {};
}

KeychainStatus Keychain::checkItem(const KeychainItem &item, const KeychainAttributes &match)
{
    if (KeychainStatus status = checkMatch(match); !status)
        return status;
    if (!matches(item.attributes, match))
        return {KeychainError::InvalidArgument,
                QStringLiteral("A keychain item must carry the attributes it is matched by.")};
    return {};
}

bool Keychain::matches(const KeychainAttributes &attributes, const KeychainAttributes &match)
{
    for (auto it = match.cbegin(); it != match.cend(); ++it) {
        const auto found = attributes.constFind(it.key());
        if (found == attributes.cend() || found.value() != it.value())
            return false;
    }
    return true;
}

} // namespace ulvo
