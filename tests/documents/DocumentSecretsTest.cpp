#include "documents/DocumentSecrets.h"
#include "documents/RandomSecret.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

class DocumentSecretsTest : public testing::Test
{
protected:
    void SetUp() override { Keychain::install(keychain); }
    void TearDown() override { Keychain::install(nullptr); }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

TEST_F(DocumentSecretsTest, CreateAddsAndNeverReplaces)
{
    EXPECT_TRUE(documentSecret("p1").notFound());
    const DocumentSecretResult created = createDocumentSecret("p1", "Ulvo document secret");
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(documentSecret("p1").secret, created.secret);

    EXPECT_EQ(createDocumentSecret("p1", "other").error, KeychainError::AlreadyExists);
    ASSERT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(documentSecret("p1").secret, created.secret);
}

TEST_F(DocumentSecretsTest, StoredSecretReplacesAndCarriesItsComment)
{
    ASSERT_TRUE(createDocumentSecret("p1", "created").ok());
    ASSERT_TRUE(storeDocumentSecret("typed", "p1").ok());
    ASSERT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(documentSecret("p1").secret, QString("typed"));
    EXPECT_EQ(keychain->items().front().attributes.value("comment"), "Ulvo document secret");
}

TEST_F(DocumentSecretsTest, ItemKeyIsPrefixPlusIdUnchanged)
{
    ASSERT_TRUE(createDocumentSecret(" Mixed-Id ", "c").ok());
    ASSERT_TRUE(defaultSecret().ok());
    const std::vector<KeychainItem> items = keychain->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "ulvo-document-key- Mixed-Id ");
    EXPECT_EQ(items[0].attributes.value("account"), "ulvo-document-key- Mixed-Id ");
    EXPECT_EQ(items[1].label, "ulvo-document-key-default");
    EXPECT_EQ(items[1].attributes.value("comment"),
              "The default secret Ulvo uses to encrypt your secret values");
}

TEST_F(DocumentSecretsTest, RemoveIsQuietForMissingSecrets)
{
    EXPECT_TRUE(removeDocumentSecret("never").ok());
    ASSERT_TRUE(createDocumentSecret("p1", "c").ok());
    ASSERT_TRUE(createDocumentSecret("p2", "c").ok());
    EXPECT_TRUE(removeDocumentSecret("p1").ok());
    EXPECT_TRUE(documentSecret("p1").notFound());
    EXPECT_TRUE(documentSecret("p2").ok());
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
}

TEST_F(DocumentSecretsTest, UndecodableSecretIsAnErrorNotAMissingOne)
{
    const KeychainAttributes match = documentsecrets::match("default");
    ASSERT_TRUE(keychain->add({"l", match, QByteArray("\xff\xfe", 2)}, match).ok());
    const DocumentSecretResult result = defaultSecret();
    EXPECT_EQ(result.error, KeychainError::Failed);
    EXPECT_EQ(keychain->items().size(), 1u);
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
