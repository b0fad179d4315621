/*
 * Checks how rows of keys and values are written to JSON and read back, above all rows whose value
 * is stored encrypted. Writing such a row seals its value through the installed cipher; reading it
 * keeps the stored text and opens it when the value is needed. A text that cannot be opened leaves
 * the row sealed, and it is written back as it was. The cipher is shared state set through
 * SecureValueCipher::install, so tests that encrypt set up an InstalledTestCipher first.
 * Collections hold pointers to rows, and decoding errors carry the path to the failing member.
 */
#include "records/QvCollection.h"

#include "tests/core/TestSecureValueCipher.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace ulvo;

namespace {

// New rows are set to be stored encrypted, so a test without a cipher has to switch that off
// before writing the row.
QvCollectionElementPtr row(const QString &key, const QString &value,
                           std::optional<QString> alias = std::nullopt)
{
    auto element = std::make_shared<QvCollectionElement>(key, value, QString());
    element->setKeyAlias(alias);
    return element;
}

} // namespace

TEST(QvCollectionTest, NewRowIsStoredEncryptedAndRoundTrips)
{
    test::InstalledTestCipher installed;
    QvCollectionElement element(QStringLiteral("token"), QStringLiteral("héllo"),
                                QStringLiteral("the token"));
    // The form is key, alias in brackets, value, with a fixed phrase where there is no alias.
    EXPECT_EQ(element.description(), QStringLiteral("token[no alias]:héllo"));
    EXPECT_TRUE(QUuid::fromString(element.id()).version() == QUuid::Random);
    EXPECT_EQ(element.id(), element.id().toUpper());

    const auto json = element.toJson();
    ASSERT_TRUE(json.ok());
    EXPECT_TRUE(json->at("keyAlias").is_null());
    // Flags are stored as numbers, and the comparison includes their order.
    EXPECT_EQ(json->at("flags"), OrderedJson::parse("[3,2]"));
    EXPECT_EQ(json->at("storeEncrypted"), true);
    const QByteArray sealed =
        QByteArray::fromBase64(QByteArray::fromStdString(json->at("value").get<std::string>()));
    // The é takes two bytes in UTF-8, so the text is 6 bytes long and the sealed form 8 + 6 + 16 =
    // 30.
    EXPECT_EQ(sealed.size(), 8 + QStringLiteral("héllo").toUtf8().size() + 16);

    const auto decoded = QvCollectionElement::fromJson(*json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->value(), QStringLiteral("héllo"));
    EXPECT_EQ((*decoded)->descr(), QStringLiteral("the token"));
    EXPECT_EQ((*decoded)->id(), element.id());
    // Equality compares ids alone, so this adds nothing about the contents; the checks above cover
    // those.
    EXPECT_EQ(**decoded, element);

    // Plain rows need no secret at all.
    SecureValueCipher::install(nullptr);
    // With no cipher installed, writing works because the row still has its value in the clear and
    // no longer asks for sealing.
    element.setStoreEncrypted(false);
    const auto plain = element.toJson();
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->at("value"), "héllo");
}

TEST(QvCollectionTest, UndecryptableValueStaysSealedAndIsWrittenBackUnchanged)
{
    test::InstalledTestCipher installed;
    QvCollectionElement element(QStringLiteral("k"), QStringLiteral("v"), QString());
    // A correctly sealed row serves as the template, and the cases below change its stored text or
    // the conditions for opening it.
    const OrderedJson good = element.toJson().value();

    struct Case
    {
        const char *name;
        std::string storedValue;
        bool secretAvailable;
    };
    // Three ways for opening to fail: a text that is not a sealed value, a proper one under a
    // different secret, and no secret at all.
    const Case cases[] = {
        {"plainTextNotBase64", "not base64 at all!", true},
        {"otherSecret", good.at("value").get<std::string>(), true},
        {"noSecret", good.at("value").get<std::string>(), false},
    };
    for (const Case &c : cases) {
        // Both settings are assigned on each pass, so no case inherits those of the one before.
        // The name is wrapped in a string_view because comparing the bare pointers would compare
        // addresses.
        installed.cipher->secret = std::string_view(c.name) == "otherSecret"
                                       ? QByteArray("another secret")
                                       : QByteArray("test-default-secret");
        installed.cipher->secretAvailable = c.secretAvailable;
        OrderedJson stored = good;
        stored["value"] = c.storedValue;

        const auto decoded = QvCollectionElement::fromJson(stored);
        // Decoding succeeds although the value is unreadable, so the key and the other members
        // remain usable.
        ASSERT_TRUE(decoded.ok()) << c.name;
        const QvCollectionElement &reread = **decoded;
        EXPECT_TRUE(reread.isSealed()) << c.name;
        EXPECT_EQ(reread.value(), QString()) << c.name;
        EXPECT_EQ(reread.key(), QStringLiteral("k")) << c.name;
        EXPECT_TRUE(reread.storeEncrypted()) << c.name;

        // Reset here so that the count covers the rewriting alone. Staying at zero, together with
        // the equal text, shows that the stored value was passed through and not sealed anew from
        // an empty string.
        installed.cipher->sealCount = 0;
        const auto rewritten = reread.toJson();
        ASSERT_TRUE(rewritten.ok()) << c.name;
        EXPECT_EQ(rewritten->at("value"), c.storedValue) << c.name;
        EXPECT_EQ(installed.cipher->sealCount, 0) << c.name;
    }
}

TEST(QvCollectionTest, SecureValueIsNeverWrittenInPlainText)
{
    // Without a secret the row cannot be written, and the document saving it fails with a
    // message that names the row.
    QvCollection collection;
    collection.elements = {row(QStringLiteral("a"), QStringLiteral("1"))};
    // With the first row in plain text, the second is the one that fails, which puts [1] in the
    // path.
    collection.elements.first()->setStoreEncrypted(false);
    collection.elements.append(row(QStringLiteral("password"), QStringLiteral("hunter2")));
    const auto json = collection.toJson();
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.error().codingPath, QStringList({"elements", "[1]", "value"}));
    EXPECT_TRUE(json.error().message().contains(QStringLiteral("password")));

    // A sealed row may not be switched to plain text; editing it unseals it.
    test::InstalledTestCipher installed;
    OrderedJson stored = collection.elements.at(1)->toJson().value();
    // Changed after the row was sealed, so the decoded row cannot be opened.
    installed.cipher->secret = "another secret";
    auto sealed = QvCollectionElement::fromJson(stored).value();
    // The clear text is unknown here. Writing the row as plain would store either the sealed text
    // or an empty value as if it were real, so toJson has to fail.
    sealed->setStoreEncrypted(false);
    EXPECT_FALSE(sealed->toJson().ok());
    // Typing a new value gives the row clear text again. The switch to plain storage made earlier
    // still holds, so the value is written openly.
    sealed->setValue(QStringLiteral("typed again"));
    EXPECT_FALSE(sealed->isSealed());
    EXPECT_EQ(sealed->toJson().value().at("value"), "typed again");
}

TEST(QvCollectionTest, DecodingRequiresEveryMemberButTheAlias)
{
    // Stored in plain text, so this test works without a cipher.
    const OrderedJson complete = OrderedJson::parse(R"({"key":"k","value":"v","descr":"d",
        "keyAlias":"alias","id":"ID-1","flags":[1],"storeEncrypted":false})");
    const auto full = QvCollectionElement::fromJson(complete);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ((*full)->keyAlias(), QStringLiteral("alias"));
    EXPECT_EQ((*full)->flags(), QList<OptionFlag>{OptionFlag::secure});
    EXPECT_EQ((*full)->value(), QStringLiteral("v"));

    for (const char *member : {"key", "value", "descr", "id", "flags", "storeEncrypted"}) {
        // A fresh copy for each pass, so exactly one member is missing at a time.
        OrderedJson missing = complete;
        missing.erase(member);
        const auto decoded = QvCollectionElement::fromJson(missing);
        ASSERT_FALSE(decoded.ok()) << member;
        EXPECT_EQ(decoded.error().kind, CodingError::Kind::keyNotFound) << member;
    }
    // The null element selects the case where the alias is present but null, the other one the
    // case where it is left out. Both must read as no alias.
    for (const OrderedJson &alias : {OrderedJson(), OrderedJson("absent")}) {
        OrderedJson withoutAlias = complete;
        if (alias.is_null())
            withoutAlias["keyAlias"] = nullptr;
        else
            withoutAlias.erase("keyAlias");
        const auto decoded = QvCollectionElement::fromJson(withoutAlias);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ((*decoded)->keyAlias(), std::nullopt);
    }

    // The type is a number but not one of the known ones, which counts as corrupted data and not
    // as a type mismatch.
    const auto badType = QvCollection::fromJson(OrderedJson::parse(R"({"type":2,"elements":[]})"));
    ASSERT_FALSE(badType.ok());
    EXPECT_EQ(badType.error().kind, CodingError::Kind::dataCorrupted);

    OrderedJson withBadRow = OrderedJson::parse(R"({"type":1,"elements":[]})");
    OrderedJson badRow = complete;
    badRow["flags"] = "1";
    // The good row goes first so that the reported index shows which row failed; an index of 0
    // would point at the wrong one. The path runs from the outermost member inwards.
    withBadRow["elements"].push_back(complete);
    withBadRow["elements"].push_back(badRow);
    const auto decoded = QvCollection::fromJson(withBadRow);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().codingPath, QStringList({"elements", "[1]", "flags"}));
}

TEST(QvCollectionTest, EncryptedRowWithoutStoredTextIsClearedNotFailed)
{
    test::InstalledTestCipher installed;
    const OrderedJson base = OrderedJson::parse(R"({"key":"token","descr":"d","keyAlias":null,
        "id":"ID-1","flags":[1,2],"storeEncrypted":true})");
    // Apart from "absent", these are JSON texts that parse to something other than a string, so
    // there is no sealed text to keep.
    for (const char *value : {"absent", "null", "42", "[]"}) {
        SCOPED_TRACE(value);
        OrderedJson stored = base;
        if (std::string(value) != "absent")
            stored["value"] = OrderedJson::parse(value);
        OrderedJson document = OrderedJson::parse(R"({"type":0,"elements":[]})");
        document["elements"].push_back(stored);
        const auto decoded = QvCollection::fromJson(document);
        // One damaged row must not prevent the rest of the collection from loading.
        ASSERT_TRUE(decoded.ok()) << decoded.error().message().toStdString();
        const auto &row = decoded->elements.at(0);
        EXPECT_EQ(row->value(), QString());
        // Sealed means that a stored text is being held for writing back. Nothing was stored here,
        // so the row is simply empty.
        EXPECT_FALSE(row->isSealed());
        EXPECT_EQ(row->key(), QStringLiteral("token"));
        EXPECT_EQ(row->flags(), QList<OptionFlag>({OptionFlag::secure, OptionFlag::variable}));
        EXPECT_TRUE(row->storeEncrypted());
    }
    // Stored in plain text, the value is required as before.
    OrderedJson plain = base;
    plain["storeEncrypted"] = false;
    plain["value"] = nullptr;
    const auto decoded = QvCollectionElement::fromJson(plain);
    ASSERT_FALSE(decoded.ok());
    // The member exists but is null, so the error is about its type and not about a missing key.
    EXPECT_EQ(decoded.error().kind, CodingError::Kind::typeMismatch);
}

TEST(QvCollectionTest, RowFlagsKeepTheirWholeIntegers)
{
    // These are 2^32 + 1 and 2^32 + 3. Cut down to 32 bits they would turn into 1 and 3 and switch
    // on the two flags tested below.
    OrderedJson stored = OrderedJson::parse(R"({"key":"k","value":"v","descr":"",
        "keyAlias":null,"id":"ID-1","flags":[4294967297,4294967299],"storeEncrypted":false})");
    const auto row = QvCollectionElement::fromJson(stored);
    ASSERT_TRUE(row.ok());
    EXPECT_FALSE((*row)->hasFlag(OptionFlag::secure));
    EXPECT_FALSE((*row)->hasFlag(OptionFlag::enabled));
    // Numbers that match no known flag are still written back in full, so saving does not lose
    // them.
    EXPECT_EQ(compactJson((*row)->toJson().value().at("flags")),
              QByteArray("[4294967297,4294967299]"));
}

TEST(QvCollectionTest, CollectionRoundTripsAndSharesRowsBetweenCopies)
{
    QvCollection empty;
    empty.type = QvCollectionType::list;
    const auto emptyJson = empty.toJson();
    ASSERT_TRUE(emptyJson.ok());
    // The text comparison also fixes the member order, type before elements.
    EXPECT_EQ(compactJson(*emptyJson), QByteArray(R"({"type":1,"elements":[]})"));
    const auto emptyBack = QvCollection::fromJson(*emptyJson);
    ASSERT_TRUE(emptyBack.ok());
    EXPECT_EQ(emptyBack->type, QvCollectionType::list);
    EXPECT_TRUE(emptyBack->elements.isEmpty());

    QvCollection collection;
    collection.elements = {row(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b"))};
    QvCollection copy = collection;
    // Copying a collection copies pointers, so the change made through the copy shows in the
    // original. It also lets the original be written below without a cipher.
    copy.elements.first()->setStoreEncrypted(false);
    EXPECT_FALSE(collection.elements.first()->storeEncrypted());
    const auto back = QvCollection::fromJson(collection.toJson().value());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->elements.size(), 1);
    EXPECT_EQ(back->elements.first()->description(), QStringLiteral("a[b]:1"));
}

TEST(QvCollectionTest, DictionaryAndLookup)
{
    const QList<QvCollectionElementPtr> rows = {
        row(QStringLiteral("a"), QStringLiteral("1")),
        row(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("c")),
        row(QStringLiteral("a"), QStringLiteral("3"))};
    // The alias replaces the key where there is one, so b is listed as c. For the repeated key a,
    // the later row wins and gives 3.
    EXPECT_EQ(QvCollection::dictionary(rows),
              (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("3")},
                                      {QStringLiteral("c"), QStringLiteral("2")}}));

    QvCollection headers;
    // The first row has the alias "host" to show that lookup ignores aliases; the others differ in
    // case and in spaces around the key.
    headers.elements = {row(QStringLiteral("Accept"), QStringLiteral("0"), QStringLiteral("host")),
                        row(QStringLiteral(" Host "), QStringLiteral("1")),
                        row(QStringLiteral("host"), QStringLiteral("2")),
                        row(QStringLiteral("Host "), QStringLiteral("3"))};
    struct Case
    {
        const char *name;
        QString key;
        bool caseInsensitive;
        QString expectedValue; // empty: no row
    };
    // Row keys are trimmed in both modes, the given key only in the insensitive one. So "Host"
    // finds " Host " with value 1, while "Host " finds nothing: its space is kept, and no trimmed
    // row key ends in one.
    const Case cases[] = {
        {"insensitiveFindsFirstTrimmedRow", "host", true, "1"},
        {"insensitiveTrimsGivenKey", " HOST ", true, "1"},
        {"aliasIsNotCompared", "Accept", true, "0"},
        {"sensitiveTrimsRowKeyOnly", "Host", false, "1"},
        {"sensitiveKeepsGivenKey", "Host ", false, ""},
        {"sensitiveCase", "HOST", false, ""},
    };
    for (const Case &c : cases) {
        const auto found = QvCollection::element(c.key, c.caseInsensitive, headers);
        // A null and an empty QString compare equal, so a lookup that finds no row matches the
        // empty expectation.
        EXPECT_EQ(found ? found->value() : QString(), c.expectedValue) << c.name;
    }
}

TEST(QvCollectionTest, RowsAreEqualExactlyWhenTheirIdsAre)
{
    const OrderedJson stored = OrderedJson::parse(R"({"key":"k","value":"v","descr":"",
        "id":"SAME","flags":[],"storeEncrypted":false})");
    OrderedJson other = stored;
    other["key"] = "different";
    EXPECT_EQ(*QvCollectionElement::fromJson(stored).value(),
              *QvCollectionElement::fromJson(other).value());
    // Same contents but separately generated ids, so the rows are different.
    EXPECT_FALSE(*row(QStringLiteral("k"), QStringLiteral("v")) ==
                 *row(QStringLiteral("k"), QStringLiteral("v")));
}

TEST(QvCollectionTest, UnchangedRowsKeepTheirStoredValue)
{
    test::InstalledTestCipher installed;
    test::TestSecureValueCipher &cipher = *installed.cipher;
    QvCollection collection;
    collection.elements = {row(QStringLiteral("a"), QStringLiteral("one")),
                           row(QStringLiteral("b"), QStringLiteral("two"))};
    const OrderedJson first = collection.toJson().value();
    // One seal per encrypted row. The second save must reuse those texts, which leaves the count
    // at 2.
    ASSERT_EQ(cipher.sealCount, 2);
    EXPECT_EQ(collection.toJson().value(), first);
    EXPECT_EQ(cipher.sealCount, 2);

    // Decoding opens nothing; saving untouched rows writes their text back unopened, also from a
    // clone.
    QvCollection decoded = QvCollection::fromJson(first).value();
    EXPECT_EQ(cipher.openCount, 0);
    EXPECT_EQ(decoded.toJson().value(), first);
    // A clone takes the unopened text along, so it too can be written without using the cipher.
    EXPECT_EQ(decoded.elements[0]->clone()->toJson().value(), first.at("elements").at(0));
    EXPECT_EQ(cipher.openCount, 0);

    EXPECT_EQ(decoded.elements[0]->value(), QStringLiteral("one"));
    // Setting the value the row already has keeps its stored text, while the other row really
    // changes. That is why the next save adds one seal, from 2 to 3.
    decoded.elements[0]->setValue(QStringLiteral("one"));
    decoded.elements[1]->setValue(QStringLiteral("three"));
    const OrderedJson second = decoded.toJson().value();
    EXPECT_EQ(cipher.sealCount, 3);
    EXPECT_EQ(second.at("elements").at(0), first.at("elements").at(0));
    EXPECT_NE(second.at("elements").at(1).at("value"), first.at("elements").at(1).at("value"));
    EXPECT_EQ(QvCollection::fromJson(second).value().elements[1]->value(), QStringLiteral("three"));

    // A row not opened yet that must now be written in the clear is opened for it.
    QvCollection unencrypted = QvCollection::fromJson(first).value();
    // The value has not been read since decoding, so toJson itself has to open it before it can
    // write the clear text.
    unencrypted.elements[1]->setStoreEncrypted(false);
    EXPECT_EQ(unencrypted.toJson().value().at("elements").at(1).at("value"), "two");
}
