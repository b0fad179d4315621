#include "platform/keychain/SecretServiceKeychain.h"

// The D-Bus path calls (secret-paths.h) sit behind this acknowledgement; their interface has
// not changed since libsecret 0.7.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <QLoggingCategory>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ulvo {
namespace {

Q_LOGGING_CATEGORY(lcKeychain, "ulvo.keychain")

template <auto FreeFunction> struct GDeleter
{
    template <typename T> void operator()(T *handle) const noexcept { FreeFunction(handle); }
};

using HashTablePtr = std::unique_ptr<GHashTable, GDeleter<&g_hash_table_unref>>;
using SecretValuePtr = std::unique_ptr<SecretValue, GDeleter<&secret_value_unref>>;
using StringPtr = std::unique_ptr<gchar, GDeleter<&g_free>>;
using StringArrayPtr = std::unique_ptr<gchar *, GDeleter<&g_strfreev>>;
template <typename T> using ObjectPtr = std::unique_ptr<T, GDeleter<&g_object_unref>>;

// The GError out-parameter of one libsecret call, freed with the slot.
struct ErrorSlot
{
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot &) = delete;
    ErrorSlot &operator=(const ErrorSlot &) = delete;

    GError *raw = nullptr;
    GError **out() { return &raw; }
    ~ErrorSlot()
    {
        if (raw)
            g_error_free(raw);
    }
};

// Cancels the calls made with its cancellable once `timeout` has passed. libsecret's blocking
// calls wait as long as the bus lets them, and a service that takes calls without answering would
// hold the caller all that time. The watch runs on its own thread because the blocking calls spin
// a private main context that no timeout source of ours could join.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds timeout)
        : m_cancellable(g_cancellable_new()), m_watch([this, timeout] { watch(timeout); })
    {}
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        m_watch.join();
    }

    GCancellable *cancellable() const { return m_cancellable.get(); }
    bool expired() const
    {
        std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    void watch(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, timeout, [this] { return m_finished; }))
            return;
        m_expired = true;
        g_cancellable_cancel(m_cancellable.get());
    }

    std::unique_ptr<GCancellable, GDeleter<&g_object_unref>> m_cancellable;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watch;
};

KeychainStatus statusFrom(const GError *error, const char *what)
{
    KeychainError kind = KeychainError::Failed;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        kind = KeychainError::Locked;
    } else if (error->domain == G_DBUS_ERROR &&
               (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
                error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
                error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
                error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED ||
                error->code == G_DBUS_ERROR_NO_SERVER)) {
        kind = KeychainError::NoService;
    } else if (error->domain == G_IO_ERROR) {
        // Connecting to the session bus itself failed: no bus, so no service either.
        kind = KeychainError::NoService;
    }
    // libsecret's messages name the operation and the D-Bus error, never secret data.
    const QString message =
        QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(error->message);
    qCWarning(lcKeychain).noquote() << message;
    return {kind, message};
}

HashTablePtr toHashTable(const KeychainAttributes &attributes)
{
    HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        g_hash_table_insert(table.get(), g_strdup(it.key().toUtf8().constData()),
                            g_strdup(it.value().toUtf8().constData()));
    return table;
}

KeychainAttributes fromHashTable(GHashTable *table)
{
    KeychainAttributes attributes;
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, table);
    while (g_hash_table_iter_next(&iter, &key, &value))
        attributes.insert(QString::fromUtf8(static_cast<const char *>(key)),
                          QString::fromUtf8(static_cast<const char *>(value)));
    return attributes;
}

KeychainResult<ObjectPtr<SecretService>> openService(GCancellable *cancellable)
{
    ErrorSlot error;
    // OPEN_SESSION negotiates the encrypted transfer of secrets over the bus.
    ObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, error.out()));
    if (error.raw) {
        KeychainStatus status = statusFrom(error.raw, "Could not reach the Secret Service");
        return {nullptr, status.error, status.message};
    }
    if (!service)
        return {nullptr, KeychainError::NoService,
                QStringLiteral("Could not reach the Secret Service.")};
    return {std::move(service), KeychainError::None, {}};
}

using ItemList = std::vector<ObjectPtr<SecretItem>>;

KeychainResult<ItemList> searchOnce(SecretService *service, const KeychainAttributes &match,
                                    bool loadSecrets, GCancellable *cancellable)
{
    HashTablePtr attributes = toHashTable(match);
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    ErrorSlot error;
    GList *list = secret_service_search_sync(service, nullptr, attributes.get(),
                                             SecretSearchFlags(flags), cancellable, error.out());
    ItemList items;
    for (GList *node = list; node; node = node->next)
        items.emplace_back(static_cast<SecretItem *>(node->data));
    g_list_free(list);
    if (error.raw) {
        KeychainStatus status = statusFrom(error.raw, "Could not search the keychain");
        return {{}, status.error, status.message};
    }
    return {std::move(items), KeychainError::None, {}};
}

// The locked items among those matching `match`. Only their paths are searched for, and only the
// locked ones are loaded: loading an item costs a round trip to the service, and a search that
// needs the locked items alone would otherwise load every item it matches.
KeychainResult<ItemList> searchLocked(SecretService *service, const KeychainAttributes &match,
                                      GCancellable *cancellable)
{
    HashTablePtr attributes = toHashTable(match);
    gchar **unlockedPaths = nullptr;
    gchar **lockedPaths = nullptr;
    ErrorSlot error;
    secret_service_search_for_dbus_paths_sync(service, nullptr, attributes.get(), cancellable,
                                              &unlockedPaths, &lockedPaths, error.out());
    const StringArrayPtr unlocked(unlockedPaths);
    const StringArrayPtr locked(lockedPaths);
    if (error.raw) {
        KeychainStatus status = statusFrom(error.raw, "Could not search the keychain");
        return {{}, status.error, status.message};
    }
    ItemList items;
    for (gchar **path = locked.get(); path && *path; ++path) {
        ObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(
            service, *path, SECRET_ITEM_NONE, cancellable, error.out()));
        if (error.raw) {
            KeychainStatus status = statusFrom(error.raw, "Could not read a keychain item");
            return {{}, status.error, status.message};
        }
        if (item)
            items.push_back(std::move(item));
    }
    return {std::move(items), KeychainError::None, {}};
}

QString objectPath(SecretItem *item)
{
    return QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
}

QString attribute(SecretItem *item, const char *name)
{
    HashTablePtr attributes(secret_item_get_attributes(item));
    return QString::fromUtf8(
        static_cast<const char *>(g_hash_table_lookup(attributes.get(), name)));
}

const QString kSchemaAttribute = QStringLiteral("xdg:schema");

// A keyring that is locked when gnome-keyring reads it from disk (as at every login, before the
// login password unlocks it) holds only MD5 hashes of its items' attributes, and its items claim
// a generic schema instead of their own. A search is matched against those hashes for every
// attribute but the schema, so a search naming the schema misses them, and a locked secret would
// read as a missing one. Such items are looked up without the schema and kept when the hash of
// their schema is the one asked for.
KeychainResult<ItemList> searchItems(SecretService *service, const KeychainAttributes &match,
                                     bool loadSecrets, GCancellable *cancellable)
{
    auto found = searchOnce(service, match, loadSecrets, cancellable);
    if (!found || !match.contains(kSchemaAttribute))
        return found;
    KeychainAttributes withoutSchema = match;
    withoutSchema.remove(kSchemaAttribute);
    auto candidates = searchLocked(service, withoutSchema, cancellable);
    if (!candidates)
        return {{}, candidates.error, candidates.message};
    StringPtr schemaHash(g_compute_checksum_for_string(
        G_CHECKSUM_MD5, match.value(kSchemaAttribute).toUtf8().constData(), -1));
    const QString wanted = QString::fromLatin1(schemaHash.get());
    QStringList known;
    for (const ObjectPtr<SecretItem> &item : found.value)
        known.append(objectPath(item.get()));
    for (ObjectPtr<SecretItem> &item : candidates.value) {
        if (secret_item_get_locked(item.get()) && !known.contains(objectPath(item.get())) &&
            attribute(item.get(), "gkr:compat:hashed:xdg:schema") == wanted)
            found.value.push_back(std::move(item));
    }
    return found;
}

// Writes a new item into the default collection.
KeychainResult<ObjectPtr<SecretItem>> createItem(SecretService *service, const KeychainItem &item,
                                                 GCancellable *cancellable)
{
    ErrorSlot error;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error.out()));
    if (error.raw) {
        KeychainStatus status = statusFrom(error.raw, "Could not open the default keyring");
        return {{}, status.error, status.message};
    }
    if (!collection)
        return {{}, KeychainError::Failed, QStringLiteral("The session has no default keyring.")};
    if (secret_collection_get_locked(collection.get()))
        return {{}, KeychainError::Locked, QStringLiteral("The default keyring is locked.")};

    HashTablePtr attributes = toHashTable(item.attributes);
    SecretValuePtr value(
        secret_value_new(item.secret.constData(), item.secret.size(), "text/plain"));
    ObjectPtr<SecretItem> created(secret_item_create_sync(
        collection.get(), nullptr, attributes.get(), item.label.toUtf8().constData(), value.get(),
        SECRET_ITEM_CREATE_NONE, cancellable, error.out()));
    if (error.raw) {
        KeychainStatus status = statusFrom(error.raw, "Could not write the keychain item");
        return {{}, status.error, status.message};
    }
    if (!created)
        return {{}, KeychainError::Failed, QStringLiteral("Could not write the keychain item.")};
    return {std::move(created), KeychainError::None, {}};
}

KeychainStatus deleteItem(SecretItem *item, GCancellable *cancellable)
{
    ErrorSlot error;
    if (!secret_item_delete_sync(item, cancellable, error.out()) || error.raw) {
        if (error.raw)
            return statusFrom(error.raw, "Could not remove the keychain item");
        return {KeychainError::Failed, QStringLiteral("Could not remove the keychain item.")};
    }
    return {};
}

// Deletes every item matching `match` but the one at `keep`. Locked items go first: deleting
// one fails, and failing before anything readable is gone leaves the old secret in place.
KeychainStatus removeAllBut(SecretService *service, const KeychainAttributes &match,
                            const QString &keep, GCancellable *cancellable)
{
    auto existing = searchItems(service, match, false, cancellable);
    if (!existing)
        return {existing.error, existing.message};
    std::stable_partition(
        existing.value.begin(), existing.value.end(),
        [](const ObjectPtr<SecretItem> &item) { return secret_item_get_locked(item.get()); });
    for (const ObjectPtr<SecretItem> &old : existing.value) {
        if (objectPath(old.get()) == keep)
            continue;
        if (KeychainStatus status = deleteItem(old.get(), cancellable); !status)
            return status;
    }
    return {};
}

} // namespace

template <typename Call> auto SecretServiceKeychain::answered(Call call) -> decltype(call(nullptr))
{
    using Result = decltype(call(nullptr));
    const auto silent = [] {
        Result result{};
        result.error = KeychainError::NoService;
        result.message = silenceMessage();
        return result;
    };
    if (m_silent.load())
        return silent();
    const Deadline deadline(kAnswerTimeout);
    Result result = call(deadline.cancellable());
    if (!result.ok() && deadline.expired()) {
        // Every later call would wait as long again; the session goes on without the service.
        m_silent.store(true);
        qCWarning(lcKeychain).noquote() << silenceMessage();
        return silent();
    }
    return result;
}

QString SecretServiceKeychain::silenceMessage()
{
    return QStringLiteral("The Secret Service did not answer within %1 seconds")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count());
}

KeychainResult<std::vector<KeychainItem>>
SecretServiceKeychain::search(const KeychainAttributes &match, bool loadSecrets)
{
    if (KeychainStatus status = checkMatch(match); !status)
        return {{}, status.error, status.message};
    return answered([&](GCancellable *cancellable) -> KeychainResult<std::vector<KeychainItem>> {
        auto service = openService(cancellable);
        if (!service)
            return {{}, service.error, service.message};
        auto found = searchItems(service.value.get(), match, loadSecrets, cancellable);
        if (!found)
            return {{}, found.error, found.message};

        std::vector<KeychainItem> items;
        for (const ObjectPtr<SecretItem> &item : found.value) {
            KeychainItem out;
            StringPtr label(secret_item_get_label(item.get()));
            out.label = QString::fromUtf8(label.get());
            HashTablePtr attributes(secret_item_get_attributes(item.get()));
            out.attributes = fromHashTable(attributes.get());
            out.created = qint64(secret_item_get_created(item.get()));
            // Without SECRET_SEARCH_UNLOCK, libsecret leaves the secrets of locked items
            // unloaded: they are listed as locked, never as items without a secret.
            out.locked = secret_item_get_locked(item.get());
            if (loadSecrets && !out.locked) {
                SecretValuePtr value(secret_item_get_secret(item.get()));
                if (!value)
                    return {{},
                            KeychainError::Failed,
                            QStringLiteral("The keychain item's secret could not be read.")};
                gsize length = 0;
                const gchar *data = secret_value_get(value.get(), &length);
                out.secret = QByteArray(data, qsizetype(length));
            }
            items.push_back(std::move(out));
        }
        return {std::move(items), KeychainError::None, {}};
    });
}

KeychainStatus SecretServiceKeychain::add(const KeychainItem &item, const KeychainAttributes &match)
{
    if (KeychainStatus status = checkItem(item, match); !status)
        return status;
    return answered([&](GCancellable *cancellable) -> KeychainStatus {
        auto service = openService(cancellable);
        if (!service)
            return {service.error, service.message};
        auto existing = searchItems(service.value.get(), match, false, cancellable);
        if (!existing)
            return {existing.error, existing.message};
        if (!existing.value.empty())
            return {KeychainError::AlreadyExists,
                    QStringLiteral("A matching keychain item exists.")};
        auto created = createItem(service.value.get(), item, cancellable);
        return {created.error, created.message};
    });
}

KeychainStatus SecretServiceKeychain::replace(const KeychainItem &item,
                                              const KeychainAttributes &match)
{
    if (KeychainStatus status = checkItem(item, match); !status)
        return status;
    return answered([&](GCancellable *cancellable) -> KeychainStatus {
        auto service = openService(cancellable);
        if (!service)
            return {service.error, service.message};
        // Write first, remove the old items after: a failed write must not cost the old secret.
        auto created = createItem(service.value.get(), item, cancellable);
        if (!created)
            return {created.error, created.message};
        KeychainStatus cleanup =
            removeAllBut(service.value.get(), match, objectPath(created.value.get()), cancellable);
        if (cleanup)
            return {};
        // The old secret is still stored, and find() prefers the oldest item: take the new one
        // away again so the keychain holds what the failure says. Past the deadline this is
        // cancelled too; the old item then still wins every find().
        if (!deleteItem(created.value.get(), cancellable))
            qCWarning(lcKeychain) << "A replaced keychain item is left beside the new one";
        return cleanup;
    });
}

KeychainStatus SecretServiceKeychain::remove(const KeychainAttributes &match)
{
    if (KeychainStatus status = checkMatch(match); !status)
        return status;
    return answered([&](GCancellable *cancellable) -> KeychainStatus {
        auto service = openService(cancellable);
        if (!service)
            return {service.error, service.message};
        auto existing = searchItems(service.value.get(), match, false, cancellable);
        if (!existing)
            return {existing.error, existing.message};
        for (const ObjectPtr<SecretItem> &item : existing.value) {
            if (KeychainStatus status = deleteItem(item.get(), cancellable); !status)
                return status;
        }
        return {};
    });
}

} // namespace ulvo
