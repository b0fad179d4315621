/*
 * Checks how secure option values are encrypted on saving and opened on loading, with the secret
 * held in an in-memory keychain. Each test writes an option holder to JSON, may change or disable
 * the keychain, and then reads the JSON back. The cipher finds its secret through the installed
 * keychain, so both must be installed before a holder is coded. Installing the keychain again
 * stands for a restart, since it drops the secret read before.
 */
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/OptionHolder.h"
#include "records/QvCollection.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

const QString kKey = QStringLiteral("auth.options.password");
const QString tokenKey = QStringLiteral("auth.options.bearer.token");

class DefaultSecretValueCipherTest : public testing::Test
{
protected:
    // The keychain and the cipher are process-wide, so both are installed here for each test and
    // taken out again in TearDown.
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

    // The secure flag is set after the value and applies to that key only; encryption takes place
    // later, when the holder is written.
    static std::shared_ptr<OptionHolder> holderWithSecret()
    {
        auto holder = std::make_shared<OptionHolder>();
        holder->setStoreEncrypted(true);
        holder->setString(QStringLiteral("hunter2"), kKey);
        holder->setFlags({OptionFlag::secure}, kKey);
        return holder;
    }

    static std::shared_ptr<OptionHolder> secureHolder(const QString &value)
    {
        auto holder = std::make_shared<OptionHolder>();
        holder->setString(value, tokenKey);
        holder->setFlags({OptionFlag::secure, OptionFlag::variable}, tokenKey);
        return holder;
    }

    // The encrypted value is stored as Base64 text under holder and the key. Decoding it lets
    // tests compare raw bytes and their length.
    static QByteArray storedBytes(const OrderedJson &json)
    {
        return QByteArray::fromBase64(QByteArray::fromStdString(
            json.at("holder").at(toStdString(tokenKey)).get<std::string>()));
    }

    // GoogleTest makes a new fixture for each test, so every test starts with an empty keychain
    // and can count items from zero.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
};

} // namespace

TEST_F(DefaultSecretValueCipherTest, SecureOptionIsStoredEncryptedAndReadBack)
{
    const CodingResult<OrderedJson> stored = holderWithSecret()->toJson();
    ASSERT_TRUE(stored.ok()) << stored.error().message().toStdString();
    const std::string text = stored->dump();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // Base64 alone would pass the check above, so the encoded form of the plain value must be
    // absent as well.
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
    // The failure stays in force until it is set back to None, which is done before the items are
    // counted.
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
    ASSERT_TRUE(Keychain::shared()->remove(documentsecrets::defaultMatch()).ok());
    // The next start keeps nothing of this one.
    Keychain::install(keychain);
    // The keychain is empty at this point, so this call creates a new default secret, and the
    // stored bytes no longer match it.
    ASSERT_TRUE(defaultSecret().ok());

    const auto read = OptionHolder::fromJson(*stored);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value()->isSealed(kKey));
    const CodingResult<OrderedJson> again = read.value()->toJson();
    ASSERT_TRUE(again.ok());
    // The value could not be opened, so saving must keep its bytes. Encrypting it again or
    // dropping it would lose it for a machine that still has the old secret.
    EXPECT_EQ(again->dump(), stored->dump()) << "sealed bytes are written back unchanged";
}

TEST_F(DefaultSecretValueCipherTest, FirstSecureValueCreatesTheDefaultSecretAndSealsWithIt)
{
    const auto json = secureHolder(QStringLiteral("hunter2"))->toJson();
    ASSERT_TRUE(json.ok()) << json.error().message().toStdString();

    // One default secret was added, and the stored bytes are the document cipher's layout under it.
    ASSERT_EQ(keychain->items().size(), 1u);
    const DocumentSecretResult secret = storedDefaultSecret();
    ASSERT_TRUE(secret.ok());
    const QByteArray blob = storedBytes(*json);
    // The 7 is the length of hunter2. The other 24 bytes are added by the cipher, which makes 31
    // in all.
    EXPECT_EQ(blob.size(), 8 + 7 + 16);
    EXPECT_EQ(decrypt(blob, *secret.secret).bytes, QByteArray("hunter2"));

    const auto decoded = OptionHolder::fromJson(*json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->stringValue(tokenKey), QStringLiteral("hunter2"));

    // Collection rows use the same secret; no second item appears.
    QvCollectionElement row(QStringLiteral("password"), QStringLiteral("p@ss"), QString());
    const auto rowJson = row.toJson();
    ASSERT_TRUE(rowJson.ok());
    EXPECT_EQ(QvCollectionElement::fromJson(*rowJson).value()->value(), QStringLiteral("p@ss"));
    // The count is still one after a second kind of record was saved, so both share one secret.
    EXPECT_EQ(keychain->items().size(), 1u);
}

TEST_F(DefaultSecretValueCipherTest, UnreadableKeychainNeitherCreatesASecretNorWritesPlainText)
{
    // Sealed while the keychain worked.
    const OrderedJson stored = secureHolder(QStringLiteral("hunter2"))->toJson().value();
    // This snapshot is compared after the failures to show that none of them added or replaced an
    // item.
    const std::vector<KeychainItem> before = keychain->items();

    for (KeychainError error :
         {KeychainError::Locked, KeychainError::NoService, KeychainError::Failed}) {
        keychain->failWith(error);
        // A start that finds the keychain unreadable: the secret read before is not kept.
        Keychain::install(keychain);

        const auto written = secureHolder(QStringLiteral("new value"))->toJson();
        // The holder is refused as a whole, so a caller has no partial JSON that it could save by
        // mistake.
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().kind, CodingError::Kind::invalidValue);

        // Reading keeps the value sealed and writes the same bytes back.
        const auto reread = OptionHolder::fromJson(stored);
        ASSERT_TRUE(reread.ok());
        EXPECT_TRUE((*reread)->isSealed(tokenKey));
        const auto rewritten = (*reread)->toJson();
        ASSERT_TRUE(rewritten.ok());
        EXPECT_EQ(storedBytes(*rewritten), storedBytes(stored));
    }

    keychain->failWith(KeychainError::None);
    ASSERT_EQ(keychain->items().size(), before.size());
    EXPECT_EQ(keychain->items().front().secret, before.front().secret);
    // With the keychain readable again the original bytes open as before, so the failed rounds did
    // no lasting harm to the value.
    EXPECT_EQ(OptionHolder::fromJson(stored).value()->stringValue(tokenKey),
              QStringLiteral("hunter2"));
}
