#include "documents/DocumentSecrets.h"
#include "documents/RandomSecret.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

using namespace ulvo;

namespace {

class DocumentSecretsTest : public testing::Test
{
protected:
    void SetUp() override { Keychain::install(keychain); }
    void TearDown() override { Keychain::install(nullptr); }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

const QString p1 = QStringLiteral("6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b");
const QString p2 = QStringLiteral("0D9E8F7A-6B5C-4D3E-9F2A-1B0C9D8E7F6A");

TEST_F(DocumentSecretsTest, CreateAddsAndNeverReplaces)
{
    EXPECT_TRUE(documentSecret(p1).notFound());
    const DocumentSecretResult created = createDocumentSecret(p1, "Ulvo document secret");
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(documentSecret(p1).secret, created.secret);

    EXPECT_EQ(createDocumentSecret(p1, "other").error, KeychainError::AlreadyExists);
    ASSERT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(documentSecret(p1).secret, created.secret);
}

TEST_F(DocumentSecretsTest, StoredSecretReplacesAndCarriesItsComment)
{
    ASSERT_TRUE(createDocumentSecret(p1, "created").ok());
    ASSERT_TRUE(storeDocumentSecret("typed", p1).ok());
    ASSERT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(documentSecret(p1).secret, QString("typed"));
    EXPECT_EQ(keychain->items().front().attributes.value("comment"), "Ulvo document secret");
}

// Every secure value of a save needs the default secret: a keychain that is slow or gone must
// be asked once per session, not once per value.
TEST_F(DocumentSecretsTest, WhatASessionReadOrWroteIsKeptForIt)
{
    const DocumentSecretResult created = defaultSecret();
    ASSERT_TRUE(created.ok());
    const DocumentSecretResult project = createDocumentSecret(p1, "c");
    ASSERT_TRUE(project.ok());

    keychain->failWith(KeychainError::NoService);
    EXPECT_EQ(defaultSecret().secret, created.secret);
    EXPECT_EQ(storedDefaultSecret().secret, created.secret);
    EXPECT_EQ(documentSecret(p1).secret, project.secret);

    // A write changes what is kept only when the keychain took it.
    EXPECT_EQ(storeDocumentSecret("typed", p1).error, KeychainError::NoService);
    EXPECT_EQ(documentSecret(p1).secret, project.secret);
    keychain->failWith(KeychainError::None);
    ASSERT_TRUE(storeDocumentSecret("typed", p1).ok());
    keychain->failWith(KeychainError::NoService);
    EXPECT_EQ(documentSecret(p1).secret, QString("typed"));
    keychain->failWith(KeychainError::None);
    ASSERT_TRUE(removeDocumentSecret(p1).ok());
    EXPECT_TRUE(documentSecret(p1).notFound());

    // The next start keeps nothing of this one, and a read that failed is asked again.
    keychain->failWith(KeychainError::NoService);
    Keychain::install(keychain);
    EXPECT_EQ(defaultSecret().error, KeychainError::NoService);
    keychain->failWith(KeychainError::None);
    EXPECT_EQ(defaultSecret().secret, created.secret);
}

TEST_F(DocumentSecretsTest, ItemKeyIsPrefixPlusIdUnchanged)
{
    ASSERT_TRUE(createDocumentSecret(p2, "c").ok());
    ASSERT_TRUE(defaultSecret().ok());
    const std::vector<KeychainItem> items = keychain->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "ulvo-document-key-" + p2);
    EXPECT_EQ(items[0].attributes.value("account"), "ulvo-document-key-" + p2);
    EXPECT_EQ(items[1].label, "ulvo-document-key-default");
    EXPECT_EQ(items[1].attributes.value("account"), "ulvo-document-key-default");
    EXPECT_EQ(items[1].attributes.value("comment"),
              "The default secret Ulvo uses to encrypt your secret values");
}

TEST_F(DocumentSecretsTest, RemoveIsQuietForMissingSecrets)
{
    EXPECT_TRUE(removeDocumentSecret(p1).ok());
    ASSERT_TRUE(createDocumentSecret(p1, "c").ok());
    ASSERT_TRUE(createDocumentSecret(p2, "c").ok());
    EXPECT_TRUE(removeDocumentSecret(p1).ok());
    EXPECT_TRUE(documentSecret(p1).notFound());
    EXPECT_TRUE(documentSecret(p2).ok());
}

// A project id comes from a file. Were it "default" (or "default" and a NUL, cut there by the
// Secret Service), saving its key would replace the default secret and switching its encryption
// off would delete it, and no secure value of any project could be opened again.
TEST_F(DocumentSecretsTest, ProjectIdsThatAreNotUuidsNeverReachAnySecret)
{
    const DocumentSecretResult original = defaultSecret();
    ASSERT_TRUE(original.ok());
    const QString uuid = QStringLiteral("6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b");
    const QString ids[] = {QStringLiteral("default"),
                           QStringLiteral("default") + QChar(QChar::Null) + QStringLiteral("x"),
                           QStringLiteral("DEFAULT"),
                           QString(),
                           QStringLiteral(" Mixed-Id "),
                           QLatin1Char('{') + uuid + QLatin1Char('}'),
                           uuid + QLatin1Char('\n'),
                           QStringLiteral("../") + uuid};
    for (const QString &id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(documentSecret(id).error, KeychainError::InvalidArgument);
        EXPECT_EQ(createDocumentSecret(id, "c").error, KeychainError::InvalidArgument);
        EXPECT_EQ(storeDocumentSecret("typed", id).error, KeychainError::InvalidArgument);
        EXPECT_EQ(removeDocumentSecret(id).error, KeychainError::InvalidArgument);
    }
    ASSERT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(defaultSecret().secret, original.secret);
}

TEST_F(DocumentSecretsTest, DefaultSecretHasAnAttributeNoProjectItemHas)
{
    const KeychainAttributes byDefault = documentsecrets::defaultMatch();
    const KeychainAttributes byProject = documentsecrets::projectMatch(p1);
    bool sharesEverything = true;
    for (auto it = byDefault.cbegin(); it != byDefault.cend(); ++it) {
        if (it.key() != "account" && byProject.value(it.key()) != it.value())
            sharesEverything = false;
    }
    EXPECT_FALSE(sharesEverything) << "only the account would tell the two apart";

    // Project secrets come and go without touching the default secret.
    const DocumentSecretResult original = defaultSecret();
    ASSERT_TRUE(storeDocumentSecret("typed", p1).ok());
    ASSERT_TRUE(removeDocumentSecret(p1).ok());
    EXPECT_EQ(defaultSecret().secret, original.secret);
}

TEST_F(DocumentSecretsTest, DefaultSecretUnderTheOldAttributesIsFoundAndMovedOver)
{
    // An installation from before the default secret had a schema of its own.
    const KeychainAttributes legacy = documentsecrets::legacyDefaultMatch();
    KeychainItem old{"ulvo-document-key-default", legacy, "old default secret"};
    old.attributes.insert("comment", documentsecrets::defaultSecretComment());
    ASSERT_TRUE(keychain->add(old, legacy).ok());

    // Opening a value finds it without creating anything, and moves it.
    EXPECT_EQ(storedDefaultSecret().secret, QString("old default secret"));
    EXPECT_EQ(defaultSecret().secret, QString("old default secret"));
    const std::vector<KeychainItem> items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().secret, "old default secret");
    EXPECT_EQ(items.front().attributes, [] {
        KeychainAttributes attributes = documentsecrets::defaultMatch();
        attributes.insert("comment", documentsecrets::defaultSecretComment());
        return attributes;
    }());

    // A keychain that cannot be read at the old place creates nothing either.
    keychain->remove(documentsecrets::defaultMatch()).ok();
    KeychainItem locked = old;
    locked.locked = true;
    ASSERT_TRUE(keychain->add(locked, legacy).ok());
    // The next start, which keeps nothing read before.
    Keychain::install(keychain);
    EXPECT_EQ(defaultSecret().error, KeychainError::Locked);
    EXPECT_EQ(keychain->items().size(), 1u);
}

// Another instance of the application, starting for the first time at the same moment: it
// writes its own default secret just after this one looked for one and found none.
class RacingKeychain : public Keychain
{
public:
    explicit RacingKeychain(std::shared_ptr<InMemoryKeychain> store, bool otherIsFirst)
        : m_store(std::move(store)), m_otherIsFirst(otherIsFirst)
    {}

    KeychainResult<std::vector<KeychainItem>> search(const KeychainAttributes &match,
                                                     bool loadSecrets) override
    {
        return m_store->search(match, loadSecrets);
    }
    KeychainStatus add(const KeychainItem &item, const KeychainAttributes &match) override
    {
        // Both looked before either wrote, so neither write sees the other item: matched by all
        // their attributes, the two items (with different comments) do not match each other.
        if (m_otherIsFirst)
            otherInstanceWrites(match);
        KeychainStatus status = m_store->add(item, item.attributes);
        if (!m_otherIsFirst)
            otherInstanceWrites(match);
        return status;
    }
    KeychainStatus replace(const KeychainItem &item, const KeychainAttributes &match) override
    {
        return m_store->replace(item, match);
    }
    KeychainStatus remove(const KeychainAttributes &match) override
    {
        return m_store->remove(match);
    }

private:
    void otherInstanceWrites(const KeychainAttributes &match)
    {
        KeychainItem other{"ulvo-document-key-default", match, "other instance's secret"};
        other.attributes.insert("comment", "written by the other instance");
        ASSERT_TRUE(m_store->add(other, other.attributes).ok());
    }

    std::shared_ptr<InMemoryKeychain> m_store;
    bool m_otherIsFirst;
};

TEST_F(DocumentSecretsTest, InstancesCreatingTheDefaultSecretAtOnceUseTheFirst)
{
    for (bool otherIsFirst : {true, false}) {
        SCOPED_TRACE(otherIsFirst);
        auto store = std::make_shared<InMemoryKeychain>();
        Keychain::install(std::make_shared<RacingKeychain>(store, otherIsFirst));
        const DocumentSecretResult created = defaultSecret();
        ASSERT_TRUE(created.ok());
        ASSERT_EQ(store->items().size(), 2u);
        const QByteArray first = store->items().front().secret;
        EXPECT_EQ(created.secret->toUtf8(), first);
        EXPECT_EQ(storedDefaultSecret().secret->toUtf8(), first);
        EXPECT_EQ(otherIsFirst, first == "other instance's secret");
    }
}

// A keychain that cannot be read must never lead to a new default secret: it would replace the
// one every stored secure value is sealed with.
TEST_F(DocumentSecretsTest, DefaultSecretIsNeverCreatedAfterAFailedRead)
{
    for (KeychainError failure :
         {KeychainError::Locked, KeychainError::NoService, KeychainError::Failed}) {
        keychain->failWith(failure);
        const DocumentSecretResult result = defaultSecret();
        EXPECT_EQ(result.error, failure);
        EXPECT_FALSE(result.secret.has_value());
    }
    keychain->failWith(KeychainError::None);
    EXPECT_TRUE(keychain->items().empty());

    const DocumentSecretResult created = defaultSecret();
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(defaultSecret().secret, created.secret);
    EXPECT_EQ(keychain->items().size(), 1u);
    EXPECT_TRUE(storedDefaultSecret().ok());
}

TEST_F(DocumentSecretsTest, StoredDefaultSecretNeverCreatesOne)
{
    EXPECT_TRUE(storedDefaultSecret().notFound());
    EXPECT_TRUE(keychain->items().empty());
}

TEST_F(DocumentSecretsTest, UndecodableSecretIsAnErrorNotAMissingOne)
{
    const KeychainAttributes match = documentsecrets::defaultMatch();
    ASSERT_TRUE(keychain->add({"l", match, QByteArray("\xff\xfe", 2)}, match).ok());
    const DocumentSecretResult result = defaultSecret();
    EXPECT_EQ(result.error, KeychainError::Failed);
    EXPECT_EQ(keychain->items().size(), 1u);
}

// Once the secret is kept, the worker answers at once, often while the caller is still setting
// up for the answer: each call is answered exactly once all the same, on the caller's thread.
TEST_F(DocumentSecretsTest, EachBackgroundAskIsAnsweredOnceOnTheCallersThread)
{
    const DocumentSecretResult created = defaultSecret();
    ASSERT_TRUE(created.ok());
    QObject context;
    constexpr int asks = 2000;
    int answers = 0;
    int wrong = 0;
    for (int i = 0; i < asks; ++i) {
        defaultSecretInBackground(&context, [&](const DocumentSecretResult &secret) {
            ++answers;
            if (secret.secret != created.secret || QThread::currentThread() != context.thread())
                ++wrong;
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(answers, asks);
    EXPECT_EQ(wrong, 0);
}

TEST(RandomSecretTest, DrawsFromTheSecretAlphabet)
{
    const QString alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-#@%!^_&*=";
    EXPECT_EQ(randomSecretString(0), QString());
    EXPECT_FALSE(randomSecretString(-1).has_value());

    const std::optional<QString> a = randomSecretString(20);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->size(), 20);
    EXPECT_NE(randomSecretString(20), a);

    // Over many draws every character of the alphabet shows up and nothing else does.
    const QString many = randomSecretString(20000).value_or(QString());
    for (QChar c : many)
        ASSERT_TRUE(alphabet.contains(c)) << int(c.unicode());
    for (QChar c : alphabet)
        EXPECT_TRUE(many.contains(c)) << c.toLatin1();
}

} // namespace
