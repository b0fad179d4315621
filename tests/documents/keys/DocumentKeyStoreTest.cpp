#include "documents/DocumentKeyStore.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ulvo;

// Every test runs in its own private D-Bus session with a fresh, unlocked gnome-keyring (see
// run-in-keyring-session.sh); the openssl command line is the independent judge of the keys.

namespace {

class DocumentKeyStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Keychain::install(std::make_shared<SecretServiceKeychain>());
    }
    void TearDown() override { Keychain::install(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs openssl with `arguments` (file names only, never key bytes); its standard output.
    static QByteArray openssl(const QStringList &arguments, const QString &input = {})
    {
        QProcess process;
        if (!input.isEmpty())
            process.setStandardInputFile(input);
        process.start(QStringLiteral("openssl"), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0)
            << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().data();
        return process.readAllStandardOutput();
    }

    // The hash by openssl's own reckoning: SHA-1 of the DER RSAPublicKey.
    QByteArray opensslHash(const QString &keyFile) const
    {
        const QString publicKey = path("public.der");
        openssl({"rsa", "-in", keyFile, "-RSAPublicKey_out", "-outform", "DER", "-out", publicKey});
        return openssl({"dgst", "-sha1", "-binary"}, publicKey);
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray read(const QString &file)
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }

    static std::vector<KeyHolder> keys()
    {
        auto listed = listDocumentKeys();
        EXPECT_TRUE(listed.ok()) << listed.error().toStdString();
        return listed ? listed.value() : std::vector<KeyHolder>{};
    }

    QTemporaryDir dir;
};

TEST_F(DocumentKeyStoreTest, CreatedKeyPassesOpensslAndItsItemHoldsNoKeyBytes)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto created = createDocumentKey(" \n Signing key\t\n", "for the staging server");
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    EXPECT_EQ(created.value().label, "Signing key");

    const std::vector<KeyHolder> listed = keys();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front(), created.value());
    EXPECT_EQ(listed.front().comment, QString("for the staging server"));
    ASSERT_TRUE(listed.front().createdAt.has_value());
    EXPECT_GE(*listed.front().createdAt, before);
    EXPECT_LE(*listed.front().createdAt, QDateTime::currentDateTimeUtc());

    const auto exported = makeExportableKey(created.value().hash);
    ASSERT_TRUE(exported.ok()) << exported.error().toStdString();
    EXPECT_EQ(exported.value().label, "Signing key");
    EXPECT_EQ(exported.value().comment, "for the staging server");
    const QStringList lines = exported.value().key.split('\n');
    ASSERT_EQ(lines.size(), 3) << "PEM on one line between its markers, no final line feed";
    EXPECT_EQ(lines[0], "-----BEGIN RSA PRIVATE KEY-----");
    EXPECT_EQ(lines[2], "-----END RSA PRIVATE KEY-----");

    const QString keyFile = write("key.pem", exported.value().key.toUtf8());
    EXPECT_TRUE(openssl({"rsa", "-check", "-noout", "-in", keyFile}).contains("RSA key ok"));
    const QByteArray text = openssl({"rsa", "-text", "-noout", "-in", keyFile});
    EXPECT_TRUE(text.contains("Private-Key: (2048 bit")) << text.left(80).data();
    EXPECT_TRUE(text.contains("publicExponent: 65537"));
    EXPECT_EQ(opensslHash(keyFile), created.value().hash);

    // What the keyring keeps in the clear carries no part of the key.
    const auto items = Keychain::shared()->search(documentkeys::allKeysMatch(), false);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value.size(), 1u);
    const QString body = lines[1];
    for (const QString &value : items.value.front().attributes) {
        EXPECT_LT(value.size(), 100) << value.toStdString();
        EXPECT_FALSE(value.contains(body.mid(40, 24))) << value.toStdString();
    }
    EXPECT_EQ(items.value.front().attributes.value("hash"), created.value().hash.toBase64());
}

TEST_F(DocumentKeyStoreTest, BlankLabelIsRefusedAndNothingStored)
{
    const auto refused = createDocumentKey(" \n\t", "comment");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "A key needs a label.");
    EXPECT_FALSE(
        importPemKey("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----", "  ")
            .ok());
    EXPECT_TRUE(keys().empty());
}

TEST_F(DocumentKeyStoreTest, KeysFromOpensslImportOrFailWithAMessage)
{
    const QString pkcs8 = path("pkcs8.pem");
    openssl({"genrsa", "-out", pkcs8, "2048"});
    ASSERT_TRUE(read(pkcs8).startsWith("-----BEGIN PRIVATE KEY-----"));
    const QString pkcs1 = path("pkcs1.pem");
    openssl({"rsa", "-in", pkcs8, "-traditional", "-out", pkcs1});
    ASSERT_TRUE(read(pkcs1).startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    const QString encrypted8 = path("encrypted8.pem");
    openssl({"pkcs8", "-topk8", "-in", pkcs8, "-v2", "aes256", "-passout", "pass:secret", "-out",
             encrypted8});
    const QString encrypted1 = path("encrypted1.pem");
    openssl({"rsa", "-in", pkcs8, "-traditional", "-aes256", "-passout", "pass:secret", "-out",
             encrypted1});
    const QString ec = path("ec.pem");
    openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec});
    const QString publicKey = path("public.pem");
    openssl({"rsa", "-in", pkcs8, "-pubout", "-out", publicKey});
    const QByteArray hash = opensslHash(pkcs8);

    QByteArray crlf = read(pkcs1);
    crlf.replace("\n", "\r\n");
    QByteArray blank = read(pkcs1);
    blank.insert(blank.indexOf('\n') + 10, ' ');

    const struct
    {
        const char *name;
        QByteArray pem;
        QString failure; // empty: imports with the hash of the key
    } cases[] = {
        {"PKCS#8 (genrsa)", read(pkcs8), {}},
        {"PKCS#1, multi-line CRLF", crlf, {}},
        {"encrypted PKCS#8", read(encrypted8), "The key is protected by a passphrase"},
        {"encrypted PKCS#1", read(encrypted1), "The key is protected by a passphrase"},
        {"EC key", read(ec), "The key is not an RSA private key."},
        {"public key", read(publicKey), "The key could not be created"},
        {"blank inside the body", blank, "not valid Base64"},
        {"markers only", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----",
         "nothing but its BEGIN and END lines"},
        {"empty body", "-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----",
         "The key could not be created"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto imported = importPemKey(QString::fromUtf8(c.pem), c.name);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(imported.ok()) << imported.error().toStdString();
            EXPECT_EQ(imported.value().hash, hash);
            ASSERT_TRUE(deleteDocumentKey(hash).ok());
        } else {
            ASSERT_FALSE(imported.ok());
            EXPECT_TRUE(imported.error().contains(c.failure)) << imported.error().toStdString();
        }
    }
    EXPECT_TRUE(keys().empty());
}

TEST_F(DocumentKeyStoreTest, ExportDeleteImportKeepsTheKeyAndASecondImportIsRefused)
{
    const auto created = createDocumentKey("Round trip", {});
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    const auto exported = makeExportableKey(created.value().hash);
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported.value().comment, "-");
    ASSERT_TRUE(exported.value().createdAt.has_value());
    const QString file = write("Round-trip.key", encodeKeyFile(exported.value()));

    EXPECT_EQ(importKeyFile(file).error(), "Key already exists");
    ASSERT_TRUE(deleteDocumentKey(created.value().hash).ok());
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(makeExportableKey(created.value().hash).error(),
              "One or more requirements could not be satisfied");

    const auto imported = importKeyFile(file);
    ASSERT_TRUE(imported.ok()) << imported.error().toStdString();
    EXPECT_EQ(imported.value(), created.value()) << "label, hash and date come back";
    EXPECT_EQ(importKeyFile(file).error(), "Key already exists");
    ASSERT_EQ(keys().size(), 1u);

    // A file without a date gets the time of its import, which the next export writes.
    ASSERT_TRUE(deleteDocumentKey(created.value().hash).ok());
    ExportableKey undated = exported.value();
    undated.createdAt.reset();
    undated.comment = "kept";
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(importKeyFile(write("undated.key", encodeKeyFile(undated))).ok());
    const auto again = makeExportableKey(created.value().hash);
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again.value().createdAt.has_value());
    EXPECT_GE(*again.value().createdAt, before);
    EXPECT_EQ(again.value().comment, "kept");
}

TEST_F(DocumentKeyStoreTest, FilesThatAreNoKeyFilesSayWhy)
{
    EXPECT_TRUE(importKeyFile(write("notjson.key", "not json"))
                    .error()
                    .startsWith("Could not import key: The key file is not valid JSON."));
    EXPECT_TRUE(importKeyFile(write("nolabel.key", R"({"comment":"-","key":"x"})"))
                    .error()
                    .startsWith("Could not import key: "));
    EXPECT_TRUE(importKeyFile(path("missing.key")).error().startsWith("Could not import key: "));
    QByteArray huge(documentkeys::kMaxKeyFileSize + 1, ' ');
    EXPECT_TRUE(importKeyFile(write("huge.key", huge)).error().contains("too large"));
    EXPECT_TRUE(keys().empty());
}

// Locks the default keyring the way a screen lock or the user would.
bool lockDefaultKeyring()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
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

TEST_F(DocumentKeyStoreTest, LockedKeyringIsAFailureNeverAnEmptyList)
{
    const auto created = createDocumentKey("Kept", {});
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    ASSERT_TRUE(lockDefaultKeyring());

    const auto listed = listDocumentKeys();
    ASSERT_FALSE(listed.ok());
    EXPECT_TRUE(listed.error().contains("locked")) << listed.error().toStdString();
    for (const QString &failure :
         {makeExportableKey(created.value().hash).error(), createDocumentKey("New", {}).error(),
          deleteDocumentKey(created.value().hash).error()})
        EXPECT_TRUE(failure.contains("locked")) << failure.toStdString();
}

} // namespace
