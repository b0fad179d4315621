/*
 * Checks the rules of the keychain on its in-memory form, then that the Secret Service form
 * reports a service it cannot reach. Items are found by a match, a set of attributes that an item
 * must contain but may exceed. Writes take an item together with the match that decides which
 * existing items stand in its way. Refused calls must leave the stored items as they were.
 */
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

const KeychainAttributes kMatch{{"service", "test"}, {"account", "a"}};

// The attributes start as a copy of kMatch, so items made here match it whatever their comment
// says. That lets a test create two items that differ and still collide.
KeychainItem item(const QByteArray &secret, const QString &comment = {})
{
    KeychainAttributes attributes = kMatch;
    if (!comment.isEmpty())
        attributes.insert("comment", comment);
    return {"label", attributes, secret};
}

TEST(InMemoryKeychainTest, AddNeverOverwritesAndReplaceLeavesOneItem)
{
    InMemoryKeychain keychain;
    ASSERT_TRUE(keychain.add(item("first", "one"), kMatch).ok());
    // The comments differ, but the match alone decides whether an item already exists.
    EXPECT_EQ(keychain.add(item("second", "two"), kMatch).error, KeychainError::AlreadyExists);
    EXPECT_EQ(keychain.find(kMatch).value.secret, "first");

    // The replacement differs in a non-matching attribute; it must still take the old one's place.
    ASSERT_TRUE(keychain.replace(item("third", "three"), kMatch).ok());
    ASSERT_EQ(keychain.items().size(), 1u);
    EXPECT_EQ(keychain.items().front().secret, "third");
    EXPECT_EQ(keychain.items().front().attributes.value("comment"), "three");
}

TEST(InMemoryKeychainTest, SearchesBySubsetAndRemovesAllMatches)
{
    InMemoryKeychain keychain;
    ASSERT_TRUE(keychain.add({"x", {{"service", "test"}, {"account", "a"}}, "1"}, kMatch).ok());
    // Differs from kMatch in the account, so neither add finds the other's item, while a match on
    // the service alone finds both.
    const KeychainAttributes other{{"service", "test"}, {"account", "b"}};
    ASSERT_TRUE(keychain.add({"y", other, "2"}, other).ok());

    const auto all = keychain.search({{"service", "test"}}, false);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value.size(), 2u);
    EXPECT_TRUE(all.value.front().secret.isEmpty()) << "secrets only load when asked";

    ASSERT_TRUE(keychain.remove({{"service", "test"}}).ok());
    EXPECT_TRUE(keychain.items().empty());
    EXPECT_TRUE(keychain.remove(kMatch).ok()) << "removing nothing is no failure";
    // find reports a missing item as an error, where remove accepts it.
    EXPECT_EQ(keychain.find(kMatch).error, KeychainError::NotFound);
}

TEST(InMemoryKeychainTest, RefusesMatchesThatCouldTouchEveryItem)
{
    InMemoryKeychain keychain;
    ASSERT_TRUE(keychain.add(item("s"), kMatch).ok());
    // An empty match is contained in the attributes of any item, so remove would clear the whole
    // keychain.
    EXPECT_EQ(keychain.remove({}).error, KeychainError::InvalidArgument);
    EXPECT_EQ(keychain.search({}, true).error, KeychainError::InvalidArgument);
    // The new item lacks the attributes it is matched by. Writing it would take away the item
    // under kMatch and leave one that kMatch cannot find.
    EXPECT_EQ(keychain.replace({"l", {{"service", "other"}}, "s"}, kMatch).error,
              KeychainError::InvalidArgument);
    EXPECT_EQ(keychain.items().size(), 1u);
}

TEST(InMemoryKeychainTest, FindTakesTheFirstWrittenItemThatIsNotLocked)
{
    // Duplicates can appear when two instances write at once; every reader must pick the same.
    const KeychainAttributes wide{{"service", "test"}};
    InMemoryKeychain keychain;
    KeychainItem locked = item("locked");
    locked.locked = true;
    ASSERT_TRUE(keychain.add(locked, kMatch).ok());
    // A match that hits only a locked item is reported as Locked and not as NotFound, so a caller
    // does not take the secret for missing.
    EXPECT_EQ(keychain.find(kMatch).error, KeychainError::Locked);

    // The extra attribute "n" is part of the match, and the locked item has none, so add sees no
    // duplicate. A search by kMatch still finds all three items.
    const KeychainAttributes second{{"service", "test"}, {"account", "a"}, {"n", "2"}};
    const KeychainAttributes third{{"service", "test"}, {"account", "a"}, {"n", "3"}};
    ASSERT_TRUE(keychain.add({"l", second, "second"}, second).ok());
    ASSERT_TRUE(keychain.add({"l", third, "third"}, third).ok());
    const auto found = keychain.find(kMatch);
    ASSERT_TRUE(found.ok()) << "a locked duplicate must not hide the readable item";
    EXPECT_EQ(found.value.secret, "second");
    EXPECT_FALSE(found.value.locked);

    // Secrets are asked for here, yet the locked item comes back without one. It is listed first
    // because it was written first.
    const auto listed = keychain.search(wide, true);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value.size(), 3u);
    EXPECT_TRUE(listed.value.front().locked);
    EXPECT_TRUE(listed.value.front().secret.isEmpty());
}

TEST(InMemoryKeychainTest, RefusesAttributesHoldingNul)
{
    // The Secret Service reads attributes as C strings: "a\0b" would reach the item of "a".
    InMemoryKeychain keychain;
    ASSERT_TRUE(keychain.add(item("s"), kMatch).ok());
    // Three characters with NUL in the middle; read as a C string it would be "a", the account of
    // the item stored above.
    const QString cut = QStringLiteral("a") + QChar(QChar::Null) + QStringLiteral("b");
    const KeychainAttributes withNul{{"service", "test"}, {"account", cut}};
    EXPECT_EQ(keychain.find(withNul).error, KeychainError::InvalidArgument);
    EXPECT_EQ(keychain.remove(withNul).error, KeychainError::InvalidArgument);
    EXPECT_EQ(keychain.replace({"l", withNul, "x"}, withNul).error, KeychainError::InvalidArgument);
    // The match holds no NUL here, only an additional attribute of the item does, so add has to
    // check the item's attributes as well as the match.
    EXPECT_EQ(keychain
                  .add({"l", {{"service", "test"}, {"account", "c"}, {"x", cut}}, "x"},
                       {{"account", "c"}})
                  .error,
              KeychainError::InvalidArgument);
    EXPECT_EQ(keychain.items().size(), 1u);
}

// No Secret Service on the bus (the test's bus address leads nowhere) must read as an error on
// every operation, never as "no such item", or callers would go on to create fresh secrets.
TEST(SecretServiceKeychainTest, MissingServiceIsAnErrorNotAnEmptyKeyring)
{
    SecretServiceKeychain keychain;
    EXPECT_EQ(keychain.find(kMatch).error, KeychainError::NoService);
    EXPECT_EQ(keychain.search(kMatch, false).error, KeychainError::NoService);
    EXPECT_EQ(keychain.add(item("s"), kMatch).error, KeychainError::NoService);
    EXPECT_EQ(keychain.replace(item("s"), kMatch).error, KeychainError::NoService);
    EXPECT_EQ(keychain.remove(kMatch).error, KeychainError::NoService);
    EXPECT_FALSE(keychain.find(kMatch).message.isEmpty());
}

} // namespace
