#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace ulvo {

// Searchable, unencrypted attributes of a keychain item (service, account, ...). Never put a
// secret here: the keyring stores attributes in the clear so it can search them while locked.
using KeychainAttributes = QMap<QString, QString>;

struct KeychainItem
{
    QString label;
    KeychainAttributes attributes;
    QByteArray secret;
    // Facts a search reports; writing ignores them. A locked item's secret cannot be read
    // without unlocking its keyring (which we never ask for), so it comes without one.
    bool locked = false;
    // When the item was written, in seconds since 1970 (0 when unknown).
    qint64 created = 0;

    // Overwrites the secret's bytes before they are released.
    void wipeSecret();
};

enum class KeychainError {
    None,
    NotFound,
    AlreadyExists,
    // The keyring holding the item is locked and we do not prompt to unlock it.
    Locked,
    // No Secret Service answers on the session bus (no daemon, no bus).
    NoService,
    // An empty match (it would touch every item of the user's keyring), an attribute holding a
    // NUL (the service cuts it there, so "a\0b" would reach the item of "a"), or an item that
    // does not carry the attributes it is matched by.
    InvalidArgument,
    Failed,
};

// Outcome of a keychain call that returns nothing. `message` explains a failure for logs and
// alerts; it never contains secret data.
struct [[nodiscard]] KeychainStatus
{
    KeychainError error = KeychainError::None;
    QString message;

    bool ok() const { return error == KeychainError::None; }
    explicit operator bool() const { return ok(); }
};

template <typename T> struct [[nodiscard]] KeychainResult
{
    T value{};
    KeychainError error = KeychainError::None;
    QString message;

    bool ok() const { return error == KeychainError::None; }
    explicit operator bool() const { return ok(); }
};

// A store of secret items found by their attributes, after the platform keychain's model: a
// secret with a label and searchable attributes. SecretServiceKeychain talks to the desktop's
// Secret Service; InMemoryKeychain is for tests.
//
// A failed read is an error, never an empty result: callers must be able to tell "there is no
// such item" (NotFound, or an empty list) from "the keyring could not be read" (Locked,
// NoService, Failed), because treating the second as the first leads to overwriting secrets.
//
// Implementations are safe to call from any thread; every call is a separate keychain access.
class Keychain
{
public:
    virtual ~Keychain() = default;

    // Every item whose attributes contain all of `match`. Secrets are loaded only when asked;
    // locked items are listed with `locked` set and no secret.
    virtual KeychainResult<std::vector<KeychainItem>> search(const KeychainAttributes &match,
                                                             bool loadSecrets) = 0;

    // Adds `item` unless an item matching `match` already exists (AlreadyExists).
    virtual KeychainStatus add(const KeychainItem &item, const KeychainAttributes &match) = 0;

    // Writes `item` and then removes every other item matching `match`, so exactly one remains.
    // Success means find() gives the new secret. On failure find() still gives the old one: a
    // failed write leaves the old items as they were, and when they cannot be removed the new
    // item is taken away again.
    virtual KeychainStatus replace(const KeychainItem &item, const KeychainAttributes &match) = 0;

    // Removes every item matching `match`; none matching is success.
    virtual KeychainStatus remove(const KeychainAttributes &match) = 0;

    // The item matching `match` with its secret: of several, the first written (by `created`,
    // then by secret) that is not locked, so every reader picks the same one and a locked
    // duplicate hides nothing. NotFound when none matches, Locked when all that match are.
    KeychainResult<KeychainItem> find(const KeychainAttributes &match);

    // The keychain the application's secrets live in: the one installed, or else the Secret
    // Service of the session. Tests install an InMemoryKeychain. Safe from any thread.
    static std::shared_ptr<Keychain> shared();
    static void install(std::shared_ptr<Keychain> keychain);
    // Changes with every install(): what a caller kept from one installed store (a new start,
    // for tests) must not answer for the next.
    static quint64 installation();

protected:
    // Shared argument checks of the write operations.
    static KeychainStatus checkMatch(const KeychainAttributes &match);
    static KeychainStatus checkItem(const KeychainItem &item, const KeychainAttributes &match);
    static KeychainStatus checkAttributes(const KeychainAttributes &attributes);
    static bool matches(const KeychainAttributes &attributes, const KeychainAttributes &match);
};

} // namespace ulvo
