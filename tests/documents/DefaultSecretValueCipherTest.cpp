#include "documents/DefaultSecretValueCipher.h"
#include "core/OptionHolder.h"
#include "documents/DocumentSecrets.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

const QString kKey = QStringLiteral("auth.options.password");

class DefaultSecretValueCipherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    }
    void TearDown() override
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    static std::shared_ptr<OptionHolder> holderWithSecret()
    {
        auto holder = std::make_shared<OptionHolder>();
        holder->setStoreEncrypted(true);
        holder->setString(QStringLiteral("hunter2"), kKey);
        holder->setFlags({OptionFlag::secure}, kKey);
        return holder;
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

TEST_F(DefaultSecretValueCipherTest, SecureOptionIsStoredEncryptedAndReadBack)
{
    const CodingResult<OrderedJson> stored = holderWithSecret()->toJson();
    ASSERT_TRUE(stored.ok()) << stored.error().message().toStdString();
    const std::string text = stored->dump();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find(QByteArray("hunter2").toBase64().toStdString()), std::string::npos);
    EXPECT_EQ(keychain->items().size(), 1u) << "the first secure value creates the default secret";

    const auto read = OptionHolder::fromJson(*stored);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value()->stringValue(kKey), QStringLiteral("hunter2"));
}

// Without a readable keychain a secure value is refused, never written in plain text, and no
// default secret is made that would shadow the real one.
TEST_F(DefaultSecretValueCipherTest, UnreadableKeychainRefusesToWriteAndCreatesNothing)
{
    keychain->failWith(KeychainError::Locked);
    const CodingResult<OrderedJson> stored = holderWithSecret()->toJson();
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().kind, CodingError::Kind::invalidValue);
    keychain->failWith(KeychainError::None);
    EXPECT_TRUE(keychain->items().empty());
}

TEST_F(DefaultSecretValueCipherTest, ValueSealedUnderAnotherSecretStaysSealed)
{
    const CodingResult<OrderedJson> stored = holderWithSecret()->toJson();
    ASSERT_TRUE(stored.ok());

    // The default secret is gone and another one took its place (say, a new machine).
    ASSERT_TRUE(removeDocumentSecret("default").ok());
    ASSERT_TRUE(defaultSecret().ok());

    const auto read = OptionHolder::fromJson(*stored);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value()->isSealed(kKey));
    const CodingResult<OrderedJson> again = read.value()->toJson();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->dump(), stored->dump()) << "sealed bytes are written back unchanged";
}

} // namespace
