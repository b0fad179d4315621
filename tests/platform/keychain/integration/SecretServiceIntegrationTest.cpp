#include "documents/DocumentSecrets.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace ulvo;

// These tests share one private keyring daemon (see run-in-keyring-session.sh) and run in the
// order written: the last one locks the keyring, which cannot be unlocked again without a prompt,
// and replaces the daemon with one that never had the keyring's password.

namespace {

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class SecretServiceIntegrationTest : public testing::Test
{
protected:
    void SetUp() override { Keychain::install(std::make_shared<SecretServiceKeychain>()); }
    // A new start of the application: nothing read before is kept.
    static void startAgain() { Keychain::install(std::make_shared<SecretServiceKeychain>()); }
    void TearDown() override { Keychain::install(nullptr); }
};

TEST_F(SecretServiceIntegrationTest, DefaultSecretUnderTheOldAttributesIsMovedOver)
{
    ASSERT_TRUE(Keychain::shared()->remove(documentsecrets::defaultMatch()).ok());
    const KeychainAttributes legacy = documentsecrets::legacyDefaultMatch();
    ASSERT_TRUE(
        Keychain::shared()->add({"ulvo-document-key-default", legacy, "kept secret"}, legacy).ok());

    const DocumentSecretResult found = defaultSecret();
    ASSERT_TRUE(found.ok()) << found.message.toStdString();
    EXPECT_EQ(found.secret, QString("kept secret"));
    const auto moved = Keychain::shared()->search(documentsecrets::defaultMatch(), true);
    ASSERT_TRUE(moved.ok());
    ASSERT_EQ(moved.value.size(), 1u);
    EXPECT_EQ(moved.value.front().secret, "kept secret");
    const auto old = Keychain::shared()->search(legacy, false);
    ASSERT_TRUE(old.ok());
    EXPECT_TRUE(old.value.empty());
}

TEST_F(SecretServiceIntegrationTest, DocumentSecretIsCreatedReadStoredAndRemoved)
{
    const QString id = freshId();
    EXPECT_TRUE(documentSecret(id).notFound());

    const DocumentSecretResult created = createDocumentSecret(id, "Ulvo document secret");
    ASSERT_TRUE(created.ok()) << created.message.toStdString();
    ASSERT_EQ(created.secret->size(), 20);
    EXPECT_EQ(documentSecret(id).secret, created.secret);

    // A second creation must not destroy the first secret.
    EXPECT_EQ(createDocumentSecret(id, "again").error, KeychainError::AlreadyExists);
    EXPECT_EQ(documentSecret(id).secret, created.secret);

    const DocumentSecretResult stored = storeDocumentSecret("typed by the user ✓", id);
    ASSERT_TRUE(stored.ok()) << stored.message.toStdString();
    EXPECT_EQ(documentSecret(id).secret, QString("typed by the user ✓"));

    const auto items = Keychain::shared()->search(documentsecrets::projectMatch(id), false);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value.size(), 1u);
    EXPECT_EQ(items.value.front().label, "ulvo-document-key-" + id);
    EXPECT_EQ(items.value.front().attributes.value("account"), "ulvo-document-key-" + id);
    EXPECT_EQ(items.value.front().attributes.value("comment"), "Ulvo document secret");

    ASSERT_TRUE(removeDocumentSecret(id).ok());
    EXPECT_TRUE(documentSecret(id).notFound());
    EXPECT_TRUE(removeDocumentSecret(id).ok()) << "removing a missing secret is no failure";
}

TEST_F(SecretServiceIntegrationTest, ItemsAreListedAndRemovedByAttributes)
{
    SecretServiceKeychain keychain;
    const QString group = freshId();
    for (const char *account : {"one", "two"}) {
        const KeychainAttributes match{{"group", group}, {"account", account}};
        ASSERT_TRUE(keychain.add({account, match, QByteArray("secret-") + account}, match).ok());
    }

    const auto listed = keychain.search({{"group", group}}, true);
    ASSERT_TRUE(listed.ok()) << listed.message.toStdString();
    ASSERT_EQ(listed.value.size(), 2u);
    for (const KeychainItem &item : listed.value)
        EXPECT_EQ(item.secret, "secret-" + item.attributes.value("account").toUtf8());

    ASSERT_TRUE(keychain.remove({{"group", group}}).ok());
    const auto after = keychain.search({{"group", group}}, false);
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(after.value.empty());
}

TEST_F(SecretServiceIntegrationTest, DefaultSecretIsCreatedOnceAndKept)
{
    const DocumentSecretResult first = defaultSecret();
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    const DocumentSecretResult second = defaultSecret();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(first.secret, second.secret);
}

// Locks a collection the way a screen lock or the user would.
bool lockCollection(const char *alias)
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, alias, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        GList *objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) == 1;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

// Writes an item into the daemon's in-memory "session" keyring, a second keyring that stays
// unlocked when the login keyring is locked.
bool addToSessionKeyring(const KeychainAttributes &attributes, const QByteArray &secret)
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_SESSION, SECRET_COLLECTION_NONE, nullptr, &error);
    bool added = false;
    if (collection) {
        GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            g_hash_table_insert(table, g_strdup(it.key().toUtf8().constData()),
                                g_strdup(it.value().toUtf8().constData()));
        SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        SecretItem *item = secret_item_create_sync(collection, nullptr, table, "duplicate", value,
                                                   SECRET_ITEM_CREATE_NONE, nullptr, &error);
        added = item != nullptr;
        if (item)
            g_object_unref(item);
        secret_value_unref(value);
        g_hash_table_unref(table);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return added;
}

// Makes new items go to the session keyring.
bool makeSessionKeyringTheDefault()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_SESSION, SECRET_COLLECTION_NONE, nullptr, &error);
    bool set = false;
    if (collection) {
        set = secret_service_set_alias_sync(service, SECRET_COLLECTION_DEFAULT, collection, nullptr,
                                            &error);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return set;
}

// The bus name of the process serving the Secret Service, empty when none does.
QString secretServiceOwner()
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    QString owner;
    if (reply) {
        const gchar *name = nullptr;
        g_variant_get(reply, "(&s)", &name);
        owner = QString::fromUtf8(name);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owner;
}

// Replaces the keyring daemon with one started without the password, as at the start of a login
// session: it reads the keyrings from disk and leaves them locked.
bool restartDaemonLocked()
{
    const QString before = secretServiceOwner();
    QProcess daemon;
    daemon.setProgram(QStringLiteral("gnome-keyring-daemon"));
    daemon.setArguments({"--replace", "--foreground", "--components=secrets"});
    daemon.setStandardInputFile(QProcess::nullDevice());
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    // It lives on with the private bus, which ends it when the test session closes.
    if (!daemon.startDetached())
        return false;
    for (int tries = 0; tries < 200; ++tries) {
        const QString owner = secretServiceOwner();
        if (!owner.isEmpty() && owner != before) {
            // libsecret keeps the connection to the old daemon, whose session is gone.
            secret_service_disconnect();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

TEST_F(SecretServiceIntegrationTest, LockedKeyringIsAnErrorNeverAMissingSecret)
{
    const DocumentSecretResult before = defaultSecret();
    ASSERT_TRUE(before.ok());
    const QString id = freshId();
    ASSERT_TRUE(createDocumentSecret(id, "Ulvo document secret").ok());
    const QString copied = freshId();
    ASSERT_TRUE(createDocumentSecret(copied, "Ulvo document secret").ok());

    ASSERT_TRUE(lockCollection(SECRET_COLLECTION_DEFAULT));
    // What this session read stays readable; the next start finds the keyring locked.
    startAgain();

    EXPECT_EQ(documentSecret(id).error, KeychainError::Locked);
    const DocumentSecretResult locked = defaultSecret();
    EXPECT_EQ(locked.error, KeychainError::Locked);
    EXPECT_FALSE(locked.secret.has_value());
    EXPECT_EQ(createDocumentSecret(freshId(), "x").error, KeychainError::Locked);
    EXPECT_EQ(storeDocumentSecret("typed", id).error, KeychainError::Locked);

    // Nothing was replaced: the default secret is still the single item it was.
    const auto items = Keychain::shared()->search(documentsecrets::defaultMatch(), false);
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items.value.size(), 1u);

    // A keyring read from disk while locked keeps only hashes of its items' attributes; its
    // secrets are still locked ones, never missing ones.
    ASSERT_TRUE(restartDaemonLocked());
    startAgain();
    EXPECT_EQ(documentSecret(id).error, KeychainError::Locked);
    EXPECT_EQ(defaultSecret().error, KeychainError::Locked);
    const auto reread = Keychain::shared()->search(documentsecrets::defaultMatch(), false);
    ASSERT_TRUE(reread.ok());
    ASSERT_EQ(reread.value.size(), 1u);
    EXPECT_TRUE(reread.value.front().locked);
    // The old default secret's schema differs from the default one's only by its name.
    const auto legacy = Keychain::shared()->search(documentsecrets::legacyDefaultMatch(), false);
    ASSERT_TRUE(legacy.ok());
    EXPECT_TRUE(legacy.value.empty());

    // A copy in a keyring that is open is read; the locked item does not hide it.
    ASSERT_TRUE(addToSessionKeyring(documentsecrets::projectMatch(copied), "session copy"));
    EXPECT_EQ(documentSecret(copied).secret, QString("session copy"));

    // With new items going to the open keyring, storing a typed key can write it but not remove
    // the locked old item. It fails, and the keychain is left as it was: not holding the typed
    // key beside the old one.
    ASSERT_TRUE(makeSessionKeyringTheDefault());
    EXPECT_EQ(storeDocumentSecret("typed", id).error, KeychainError::Locked);
    const auto kept = Keychain::shared()->search(documentsecrets::projectMatch(id), false);
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.value.size(), 1u);
    EXPECT_TRUE(kept.value.front().locked);
}

} // namespace
