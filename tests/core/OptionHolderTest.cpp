/*
 * Stores option values and flags by key and checks how they are read, written to JSON and
 * protected by a cipher. Values are bytes that are interpreted on reading as text, integer or
 * boolean, with template tokens filled from a context. On saving, values flagged secure are sealed
 * while storeEncrypted is on, and each value is written in base64. Loading leaves sealed values
 * closed until they are needed, and bytes already sealed are reused while the value is unchanged.
 * The cipher is installed globally for the life of an InstalledTestCipher, whose counters reveal
 * when sealing and opening happen.
 */
#include "records/OptionHolder.h"

#include "tests/core/TestSecureValueCipher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace ulvo;

namespace {

const QString key = QStringLiteral("auth.options.bearer.token");

// Undoes only the base64 layer, so a sealed value comes back as its sealed bytes and a plain one
// as its text. A name that is not stored makes at() throw.
QByteArray storedBytes(const OrderedJson &json, const QString &name)
{
    return QByteArray::fromBase64(
        QByteArray::fromStdString(json.at("holder").at(toStdString(name)).get<std::string>()));
}

} // namespace

TEST(OptionHolderTest, ReadsBooleansIntegersAndEmptiness)
{
    struct Case
    {
        const char *name;
        QByteArray stored;
        bool boolValue;
        qint64 intValue;
        bool isEmpty;
    };
    // The whole text must be a decimal integer, with a sign or leading zeros allowed. Blanks, line
    // feeds and words read as 0, and so does a number beyond 64 bits. The boolean is true where
    // that integer is 1, so "01" and "+1" count and "true" does not. A single blank is a value,
    // while bytes that are not UTF-8 count as empty.
    const Case cases[] = {
        {"one", "1", true, 1, false},
        {"leadingZero", "01", true, 1, false},
        {"plusSign", "+1", true, 1, false},
        {"trueIsNotTrue", "true", false, 0, false},
        {"zero", "0", false, 0, false},
        {"negative", "-42", false, -42, false},
        {"leadingBlank", " 5", false, 0, false},
        {"oneBlankIsAValue", " ", false, 0, false},
        {"empty", "", false, 0, true},
        {"overflow", "99999999999999999999", false, 0, false},
        {"notUtf8", "\xff\xfe", false, 0, true},
        {"trailingLineFeed", "1\n", false, 0, false},
        {"leadingLineFeed", "\n1", false, 0, false},
    };
    for (const Case &c : cases) {
        OptionHolder holder;
        holder.setValue(c.stored, key);
        EXPECT_EQ(holder.boolValue(key), c.boolValue) << c.name;
        EXPECT_EQ(holder.intValue(key), c.intValue) << c.name;
        EXPECT_EQ(holder.isEmptyValue(key), c.isEmpty) << c.name;
    }
    // A key that was not set reads like an empty value, without an error.
    OptionHolder missing;
    EXPECT_FALSE(missing.boolValue(key));
    EXPECT_EQ(missing.intValue(key), 0);
    EXPECT_TRUE(missing.isEmptyValue(key));

    OptionHolder written;
    written.setBool(true, QStringLiteral("a"));
    written.setInt(-12, QStringLiteral("b"));
    EXPECT_EQ(written.value(QStringLiteral("a")), QByteArray("1"));
    EXPECT_EQ(written.value(QStringLiteral("b")), QByteArray("-12"));
}

TEST(OptionHolderTest, SecureFlagNeedsAnElementEqualToOne)
{
    OptionHolder holder;
    // Flags belong to a key and exist independently of its value: neither key has a value yet.
    holder.setFlags({OptionFlag::enabled}, QStringLiteral("a"));
    holder.setFlags({OptionFlag::variable, OptionFlag::secure}, QStringLiteral("b"));
    EXPECT_FALSE(holder.isSecure(QStringLiteral("a")));
    EXPECT_TRUE(holder.isSecure(QStringLiteral("b")));
    // Setting a value leaves the flags alone.
    holder.setString(QStringLiteral("x"), QStringLiteral("b"));
    EXPECT_TRUE(holder.isSecure(QStringLiteral("b")));
}

TEST(OptionHolderTest, StoredFlagsAreReadAsTheirWholeIntegers)
{
    struct Case
    {
        const char *name;
        const char *flags;
        bool secure;
        const char *written; // nothing when reading must fail
    };
    // Flags must be compared at full width. 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1,
    // so cutting either to 32 bits would leave 1, the secure flag. Unknown integers are kept and
    // written back. 1.0 is a whole number and comes back as 1, while 2^64 - 1 does not fit a
    // signed 64-bit integer and is refused.
    const Case cases[] = {
        {"secure", "[2,1]", true, "[2,1]"},
        {"2^32 + 1 is not secure", "[4294967297]", false, "[4294967297]"},
        {"largest", "[9223372036854775807,1]", true, "[9223372036854775807,1]"},
        {"negative", "[-4294967295]", false, "[-4294967295]"},
        {"written with a fraction", "[1.0]", true, "[1]"},
        {"beyond 64 bits", "[18446744073709551615]", false, nullptr},
        {"fraction", "[1.5]", false, nullptr},
        {"text", "[\"1\"]", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OrderedJson stored = OrderedJson::parse(std::string(R"({"holder":{},"flags":{"k":)") +
                                                      c.flags + R"(},"storeEncrypted":false})");
        const auto holder = OptionHolder::fromJson(stored);
        if (!c.written) {
            ASSERT_FALSE(holder.ok());
            // The path goes down to the array element, with its index in brackets as the last
            // step.
            EXPECT_EQ(holder.error().codingPath, QStringList({"flags", "k", "[0]"}));
            continue;
        }
        ASSERT_TRUE(holder.ok()) << holder.error().message().toStdString();
        EXPECT_EQ((*holder)->isSecure(QStringLiteral("k")), c.secure);
        EXPECT_EQ(compactJson((*holder)->toJson().value().at("flags").at("k")),
                  QByteArray(c.written));
    }
}

TEST(OptionHolderTest, ResolvesTemplateTokens)
{
    UlvoCtx::ManifestEntry context;
    ASSERT_TRUE(JSONToManifest::process(*parseJson(R"({"env":{"host":"example.test",
                                                         "items":["zero"]}})"),
                                        context)
                    .ok());
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        bool nilIfEmpty;
        std::optional<QString> expected;
    };
    // A token that finds nothing stays in the text exactly as written, inner blanks included. The
    // dot before [0] leaves an empty path component, so that lookup fails where env.items[0]
    // succeeds. A result of blanks alone becomes nothing or an empty string, depending on
    // nilIfEmpty. Trimming is used only for that decision, so " {{env.host}} " keeps its outer
    // blanks.
    const Case cases[] = {
        {"found", "https://{{env.host}}/", false, "https://example.test/"},
        {"notFoundStays", "{{ env.port }}", false, "{{ env.port }}"},
        {"arrayElement", "{{env.items[0]}}", false, "zero"},
        {"emptyComponent", "{{env.items.[0]}}", false, "{{env.items.[0]}}"},
        {"twoTokensLongerValues", "{{env.host}}{{env.host}}", false, "example.testexample.test"},
        {"blanksNil", "  ", true, std::nullopt},
        {"blanksEmpty", "  ", false, ""},
        {"missingNil", std::nullopt, true, std::nullopt},
        {"missingEmpty", std::nullopt, false, ""},
        {"resultIsKeptUntrimmed", " {{env.host}} ", true, " example.test "},
    };
    for (const Case &c : cases) {
        OptionHolder holder;
        // For the missing cases the key is left unset, which differs from storing an empty string.
        if (c.stored)
            holder.setString(*c.stored, key);
        EXPECT_EQ(holder.resolvedString(key, context, c.nilIfEmpty), c.expected) << c.name;
    }
}

TEST(OptionHolderTest, PlainHolderRoundTripsWithoutACipher)
{
    OptionHolder holder;
    // With encryption off even a value flagged secure is written as it is, so no cipher is needed
    // here.
    holder.setStoreEncrypted(false);
    holder.setString(QStringLiteral("hunter2"), key);
    holder.setFlags({OptionFlag::secure, OptionFlag::variable}, key);
    // A key that has flags but no value must survive the round trip as well.
    holder.setFlags({OptionFlag::variable}, QStringLiteral("flagsOnly"));

    const auto json = holder.toJson();
    ASSERT_TRUE(json.ok()) << json.error().message().toStdString();
    EXPECT_EQ(storedBytes(*json, key), QByteArray("hunter2"));
    // Flags are stored as numbers in the order they were set: secure is 1 and variable is 2.
    EXPECT_EQ(json->at("flags").at(toStdString(key)), OrderedJson::parse("[1,2]"));
    EXPECT_EQ(json->at("storeEncrypted"), false);

    const auto decoded = OptionHolder::fromJson(*json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->stringValue(key), QStringLiteral("hunter2"));
    EXPECT_EQ((*decoded)->flags(), holder.flags());
    EXPECT_FALSE((*decoded)->storeEncrypted());
}

TEST(OptionHolderTest, SecureValuesAreSealedAndOpenedWithTheDefaultSecret)
{
    // Must stay in scope for both directions, since loading and reading need the cipher just as
    // saving does.
    test::InstalledTestCipher installed;
    OptionHolder holder;
    holder.setString(QStringLiteral("hunter2"), key);
    holder.setFlags({OptionFlag::secure}, key);
    holder.setString(QStringLiteral("plain"), QStringLiteral("project.options.zoom"));

    const auto json = holder.toJson();
    ASSERT_TRUE(json.ok());
    // Seven bytes are the length of hunter2; the seal adds the other 24.
    EXPECT_EQ(storedBytes(*json, key).size(), 8 + 7 + 16);
    // Encryption is on by default but covers only keys flagged secure.
    EXPECT_EQ(storedBytes(*json, QStringLiteral("project.options.zoom")), QByteArray("plain"));
    // The holder in memory keeps its plain value.
    EXPECT_EQ(holder.stringValue(key), QStringLiteral("hunter2"));

    const auto decoded = OptionHolder::fromJson(*json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->stringValue(key), QStringLiteral("hunter2"));
    // The successful read has opened the value, so it no longer counts as sealed.
    EXPECT_FALSE((*decoded)->isSealed(key));
}

TEST(OptionHolderTest, UndecryptableValueStaysSealedAndIsWrittenBackUnchanged)
{
    test::InstalledTestCipher installed;
    OptionHolder holder;
    holder.setString(QStringLiteral("hunter2"), key);
    holder.setFlags({OptionFlag::secure}, key);
    // Sealed once, before the cipher is tampered with; every case below works on its own copy of
    // this.
    OrderedJson json = holder.toJson().value();

    struct Case
    {
        const char *name;
        std::function<void(OrderedJson &, test::TestSecureValueCipher &)> damage;
    };
    const Case cases[] = {
        {"alteredBytes",
         [](OrderedJson &j, test::TestSecureValueCipher &) {
             QByteArray bytes = storedBytes(j, key);
             // Flips one bit of the sealed bytes. They are encoded again as valid base64, so
             // loading gets past the decoding and the failure comes from opening the value.
             bytes[10] = char(bytes[10] ^ 1);
             j["holder"][toStdString(key)] = bytes.toBase64().toStdString();
         }},
        {"otherSecret",
         [](OrderedJson &, test::TestSecureValueCipher &c) { c.secret = "another secret"; }},
        {"noSecret",
         [](OrderedJson &, test::TestSecureValueCipher &c) { c.secretAvailable = false; }},
    };
    for (const Case &c : cases) {
        OrderedJson stored = json;
        test::TestSecureValueCipher &cipher = *installed.cipher;
        // The cases share one cipher, so its secret is restored first. Otherwise the changed
        // secret of one case would carry over into the next.
        cipher.secret = "test-default-secret";
        cipher.secretAvailable = true;
        c.damage(stored, cipher);

        const auto decoded = OptionHolder::fromJson(stored);
        // Loading succeeds although the value cannot be opened, so one unreadable value does not
        // cost the user the rest of the options. It reads as missing, and its flags remain
        // available.
        ASSERT_TRUE(decoded.ok()) << c.name;
        const OptionHolder &reread = **decoded;
        EXPECT_TRUE(reread.isSealed(key)) << c.name;
        EXPECT_EQ(reread.stringValue(key), std::nullopt) << c.name;
        EXPECT_EQ(reread.flags(key), QList<OptionFlag>{OptionFlag::secure}) << c.name;

        // Written back byte for byte, never sealed a second time, even with no secret at hand.
        cipher.sealCount = 0;
        const auto rewritten = reread.toJson();
        ASSERT_TRUE(rewritten.ok()) << c.name;
        EXPECT_EQ(rewritten->at("holder").at(toStdString(key)),
                  stored.at("holder").at(toStdString(key)))
            << c.name;
        EXPECT_EQ(cipher.sealCount, 0) << c.name;
    }
}

TEST(OptionHolderTest, SecureValueIsNeverWrittenInPlainText)
{
    // No cipher installed, or one without a secret: encoding fails and names the key.
    for (bool installCipher : {false, true}) {
        // Declared outside the if so that the cipher stays installed until the end of the round.
        // The first round needs none to be installed at all.
        std::optional<test::InstalledTestCipher> installed;
        if (installCipher) {
            installed.emplace();
            installed->cipher->secretAvailable = false;
        }
        OptionHolder holder;
        holder.setString(QStringLiteral("hunter2"), key);
        holder.setFlags({OptionFlag::secure}, key);
        const auto json = holder.toJson();
        ASSERT_FALSE(json.ok());
        EXPECT_EQ(json.error().kind, CodingError::Kind::invalidValue);
        EXPECT_TRUE(json.error().message().contains(key)) << json.error().message().toStdString();
    }

    // A sealed value cannot be turned into plain text by switching encryption off, and editing
    // it replaces the sealed bytes.
    test::InstalledTestCipher installed;
    OptionHolder original;
    original.setString(QStringLiteral("hunter2"), key);
    original.setFlags({OptionFlag::secure}, key);
    const OrderedJson json = original.toJson().value();
    // Changed after sealing and before loading, which leaves a value that cannot be opened.
    installed.cipher->secret = "another secret";
    auto sealed = OptionHolder::fromJson(json).value();
    sealed->setStoreEncrypted(false);
    // Writing in the clear would need the plain text, which cannot be had, so the save fails
    // instead of dropping the value or passing sealed bytes off as plain ones.
    EXPECT_FALSE(sealed->toJson().ok());
    sealed->setString(QStringLiteral("new"), key);
    EXPECT_FALSE(sealed->isSealed(key));
    const auto plain = sealed->toJson();
    ASSERT_TRUE(plain.ok());
    // The new text is known, so with encryption off it is written openly in spite of the secure
    // flag.
    EXPECT_EQ(storedBytes(*plain, key), QByteArray("new"));
}

TEST(OptionHolderTest, MalformedStoredFormFailsWithItsMember)
{
    struct Case
    {
        const char *name;
        const char *json;
        CodingError::Kind kind;
        QStringList path;
    };
    // All three members are required, even when empty. A member of the wrong JSON type is a
    // typeMismatch, while a string with unusable content is dataCorrupted. The path names the
    // failing member, and the key below it where there is one.
    const Case cases[] = {
        {"missingHolder",
         R"({"flags":{},"storeEncrypted":false})",
         CodingError::Kind::keyNotFound,
         {"holder"}},
        {"missingFlags",
         R"({"holder":{},"storeEncrypted":false})",
         CodingError::Kind::keyNotFound,
         {"flags"}},
        {"missingStoreEncrypted",
         R"({"holder":{},"flags":{}})",
         CodingError::Kind::keyNotFound,
         {"storeEncrypted"}},
        {"valueNotBase64",
         R"({"holder":{"k":"%%%"},"flags":{},"storeEncrypted":false})",
         CodingError::Kind::dataCorrupted,
         {"holder", "k"}},
        {"flagsNotArray",
         R"({"holder":{},"flags":{"k":1},"storeEncrypted":false})",
         CodingError::Kind::typeMismatch,
         {"flags", "k"}},
    };
    for (const Case &c : cases) {
        const auto decoded = OptionHolder::fromJson(*parseJson(c.json));
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().kind, c.kind) << c.name;
        EXPECT_EQ(decoded.error().codingPath, c.path) << c.name;
    }
}

TEST(OptionHolderTest, RunnerThreadReadsWhileMainThreadWrites)
{
    // Unguarded, the writer's rehashing frees what the reader is walking; ASan reports it.
    OptionHolder holder;
    UlvoCtx::ManifestEntry context;
    // Atomic because both threads use it; a plain bool would itself be a data race.
    std::atomic<bool> done = false;
    std::thread runner([&] {
        while (!done) {
            (void)holder.resolvedString(QStringLiteral("k5"), context, true);
            (void)holder.holder();
            (void)holder.isSecure(QStringLiteral("k7"));
        }
    });
    for (int i = 0; i < 5000; ++i) {
        // The 5000 writes cycle through k0 to k49, so the containers grow during the first 50 and
        // are then overwritten, while the runner reads k5, k7 and the whole map.
        holder.setString(QString::number(i), QStringLiteral("k%1").arg(i % 50));
        holder.setFlags({OptionFlag::variable}, QStringLiteral("k%1").arg(i % 50));
    }
    done = true;
    // The runner uses locals of this test by reference, so it must end before they go out of
    // scope.
    runner.join();
    EXPECT_EQ(holder.holder().size(), 50);
}

TEST(OptionHolderTest, UnchangedSecureValuesKeepTheirStoredBytes)
{
    test::InstalledTestCipher installed;
    test::TestSecureValueCipher &cipher = *installed.cipher;
    const QString other = QStringLiteral("auth.options.basic.password");
    OptionHolder holder;
    for (const QString &name : {key, other}) {
        holder.setString(QStringLiteral("hunter2"), name);
        holder.setFlags({OptionFlag::secure}, name);
    }
    const OrderedJson first = holder.toJson().value();
    // Two secure values cost two seals. The second save must reuse those bytes: sealing again
    // could change them and make an untouched project look edited.
    ASSERT_EQ(cipher.sealCount, 2);
    EXPECT_EQ(holder.toJson().value(), first) << "a value is sealed once, not on every save";
    EXPECT_EQ(cipher.sealCount, 2);

    // Decoding opens nothing; saving untouched values writes their bytes back unopened.
    auto decoded = OptionHolder::fromJson(first).value();
    EXPECT_EQ(cipher.openCount, 0);
    EXPECT_EQ(decoded->toJson().value(), first);
    EXPECT_EQ(cipher.openCount, 0);
    EXPECT_EQ(cipher.sealCount, 2);

    // Setting the same text keeps the bytes; new text gets a new seal.
    EXPECT_EQ(decoded->stringValue(key), QStringLiteral("hunter2"));
    // Reading one key opens that value alone; the other is still closed.
    EXPECT_EQ(cipher.openCount, 1);
    decoded->setString(QStringLiteral("hunter2"), key);
    decoded->setString(QStringLiteral("hunter3"), other);
    const OrderedJson second = decoded->toJson().value();
    // Two seals from the first save plus one for hunter3. The key that was set to its old text
    // adds none.
    EXPECT_EQ(cipher.sealCount, 3);
    EXPECT_EQ(second.at("holder").at(toStdString(key)), first.at("holder").at(toStdString(key)));
    EXPECT_NE(storedBytes(second, other), storedBytes(first, other));
    EXPECT_EQ(OptionHolder::fromJson(second).value()->stringValue(other),
              QStringLiteral("hunter3"));

    // A value not opened yet that must now be written in the clear is opened for it.
    auto unencrypted = OptionHolder::fromJson(first).value();
    unencrypted->setStoreEncrypted(false);
    const auto plain = unencrypted->toJson();
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(storedBytes(*plain, other), QByteArray("hunter2"));
}

TEST(OptionHolderTest, ValuesOpenSafelyWhileTheMainThreadSaves)
{
    test::InstalledTestCipher installed;
    OptionHolder source;
    for (int i = 0; i < 50; ++i) {
        source.setString(QString::number(i), QStringLiteral("k%1").arg(i));
        source.setFlags({OptionFlag::secure}, QStringLiteral("k%1").arg(i));
    }
    // Loaded from JSON so that all 50 values start out unopened. The runner's reads then open them
    // while this thread is saving and replacing values.
    auto holder = OptionHolder::fromJson(source.toJson().value()).value();
    std::atomic<bool> done = false;
    std::thread runner([&] {
        while (!done) {
            for (int i = 0; i < 50; ++i)
                (void)holder->value(QStringLiteral("k%1").arg(i));
        }
    });
    // Round n saves and then replaces kn, so k0 to k19 end as "new" and k20 to k49 keep their own
    // number as text.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(holder->toJson().ok());
        holder->setString(QStringLiteral("new"), QStringLiteral("k%1").arg(round));
    }
    done = true;
    // The final save runs after the runner has ended, so the comparison below sees a settled
    // state. A value lost or mixed up between keys while both threads were at work would show
    // there.
    runner.join();
    const auto reread = OptionHolder::fromJson(holder->toJson().value()).value();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(reread->stringValue(QStringLiteral("k%1").arg(i)),
                  i < 20 ? QStringLiteral("new") : QString::number(i));
}
