/*
 * These tests fix the layout of a project file, a 100-byte header padded with percent signs and
 * then JSON or a sealed body, and the errors given for files that break it. The fixture installs
 * an in-memory keychain and a value cipher, then builds a project of two linked steps. Tests turn
 * that project into bytes with save(), often alter the bytes or the JSON in them, and hand the
 * result to read(). Where the cipher itself is on trial, a second implementation does the opposite
 * half of the work, so an error made alike in sealing and opening still shows.
 */
#include "documents/UlvoDocumentFormat.h"

#include "IndependentCipher.h"
#include "TestKinds.h"
#include "base/Bundle.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// This has to be a well-formed UUID, because files with other ids are refused before their content
// is used.
const QString kId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kSecret = QStringLiteral("Ab3#xY9!kL0@pQ7%zR2^");

// The body as the reference implementation of the cipher turns it; empty when it fails.
QByteArray independent(const char *op, const QString &secret, const QByteArray &data)
{
    const IndependentResult result = runIndependent(op, secret, data);
    // Failure and an empty plain text look the same here, so a caller that needs a real result has
    // to check for emptiness first.
    return result.exitCode == 0 ? result.bytes : QByteArray();
}

// The stored "value" of the collection row with this key, wherever it is in the JSON.
std::optional<std::string> storedRowValue(const OrderedJson &json, const std::string &key)
{
    // An object without "key" yields null, which equals no string, and the search moves on to its
    // children. A row that matches but has no "value" is searched further in the same way.
    if (json.is_object() && json.value("key", OrderedJson()) == key && json.contains("value"))
        return json.at("value").get<std::string>();
    // Iterating an object gives its member values, so one loop walks both objects and arrays. The
    // search is depth first and stops at the first match, so a key used twice would give the
    // earlier row.
    if (json.is_structured()) {
        for (const auto &child : json) {
            if (auto found = storedRowValue(child, key))
                return found;
        }
    }
    return std::nullopt;
}

// Builds the header a file should have: id, version and flag, each closed by a bar, then percent
// signs up to 100 bytes. The three bars make four parts, the padding being the fourth. With a
// 36-character id and "true" the text takes 43 bytes plus the version string, and padding fills
// the rest. The text must not exceed 100 bytes, or the body would no longer start at offset 100.
QByteArray header(const QString &id, const char *encrypted)
{
    QByteArray text = (id + "|" + Bundle::buildVersionString() + "|" + encrypted + "|").toUtf8();
    return text + QByteArray(100 - text.size(), '%');
}

class UlvoDocumentFormatTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerTestKinds();
        // Both installs are static and outlast the fixture object, which is why TearDown puts null
        // in their place before the next test starts.
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        // A fixed id lets the tests predict the header and store a secret under the same id.
        project->setId(kId);
        auto a = addStep(*project, "a");
        auto b = addStep(*project, "b");
        addLink(*project, a->output(), b->input());
    }
    void TearDown() override
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // Goes through the same two stages as production code: makeContainer() gathers the content,
    // encodeProject() seals and writes it. Without a secret, an encrypted save takes the one the
    // keychain holds for the project. A failure is recorded and gives an empty array, so tests
    // that slice at offset 100 rely on success here.
    QByteArray save(bool encrypt, const std::optional<QString> &secret = std::nullopt)
    {
        auto container = UlvoDocumentFormat::makeContainer(*project, encrypt);
        EXPECT_TRUE(container.ok());
        auto file = UlvoDocumentFormat::encodeProject(container.value(), secret);
        EXPECT_TRUE(file.ok()) << (file.ok() ? ""
                                             : documentErrorMessage(file.error()).toStdString());
        return file.ok() ? file.value() : QByteArray();
    }

    // The entry's JSON as this build writes it.
    OrderedJson entryJson()
    {
        auto entry = makeFileEntry(*project);
        return *entry->toJson();
    }

    static Result<UlvoProjectContainer, DocumentError>
    read(const QByteArray &file, const std::optional<QString> &secret = std::nullopt)
    {
        return UlvoDocumentFormat::decodeContainer(file, secret);
    }

    // Checks the kind of the error and also the id it carries, which is the id found in the file
    // and so may differ from kId. A failed ASSERT leaves this helper only; the calling test
    // carries on.
    static void expectIOError(const Result<UlvoProjectContainer, DocumentError> &result,
                              ProjectIOError::Kind kind, const QString &projectId = kId)
    {
        ASSERT_FALSE(result.ok());
        const auto *error = std::get_if<ProjectIOError>(&result.error());
        ASSERT_TRUE(error) << documentErrorMessage(result.error()).toStdString();
        EXPECT_EQ(error->kind, kind) << documentErrorMessage(result.error()).toStdString();
        EXPECT_EQ(error->projectId, projectId);
    }

    // The fixture keeps its own pointer to the installed keychain so that tests can count its
    // items. Each test gets a new fixture and so starts with an empty one.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<Project> project = std::make_shared<Project>();
};

} // namespace

TEST_F(UlvoDocumentFormatTest, APlainFileIsTheHeaderAndThePrettyContainer)
{
    const QByteArray file = save(false);
    // The header is compared byte for byte, padding included, since readers find the body by
    // offset.
    EXPECT_EQ(file.first(100), header(kId, "false"));
    EXPECT_EQ(file.at(100), '{');
    const auto json = parseJson(file.sliced(100));
    ASSERT_TRUE(json);
    // Printing the parsed body again must give the same bytes, which ties down indentation and
    // member order without a long expected text.
    EXPECT_EQ(file.sliced(100), prettyJson(*json));
    QStringList members;
    for (const auto &[name, value] : json->items())
        members.append(QString::fromStdString(name));
    // The order matters as well as the names: the list is compared in the sequence in which the
    // members were written.
    EXPECT_EQ(members, QStringList({"versionCode", "encodedBy", "projectID", "encrypted", "data"}));
    EXPECT_EQ((*json)["versionCode"], 2);
    EXPECT_EQ((*json)["encodedBy"], Bundle::buildNumber());
    EXPECT_EQ((*json)["encrypted"], false);
    EXPECT_EQ((*json)["data"], entryJson());

    auto container = read(file);
    ASSERT_TRUE(container.ok());
    EXPECT_EQ(*container.value().data->toJson(), entryJson());
    EXPECT_TRUE(keychain->items().empty()) << "a plain file needs no secret";
}

TEST_F(UlvoDocumentFormatTest, EncryptedFilesMatchAnIndependentImplementation)
{
    ASSERT_TRUE(storeDocumentSecret(kSecret, kId).ok());
    const QByteArray file = save(true);
    EXPECT_EQ(file.first(100), header(kId, "true"));
    // Opening our output with the other implementation shows that the sealed form is the agreed
    // one and not merely one our own reader accepts.
    const QByteArray plain = independent("decrypt", kSecret, file.sliced(100));
    ASSERT_FALSE(plain.isEmpty());
    // Sealing adds 8 bytes before the text and 16 after it and does not round the length up: a
    // JSON body of 1,000 bytes gives a file of 1,124 bytes.
    EXPECT_EQ(file.size(), 100 + 8 + plain.size() + 16);
    EXPECT_EQ((*parseJson(plain))["data"], entryJson());

    auto container = read(file);
    ASSERT_TRUE(container.ok());
    EXPECT_TRUE(container.value().encrypted);
    EXPECT_EQ(*container.value().data->toJson(), entryJson());

    // A file sealed by the other implementation opens with ours.
    const QByteArray foreign = header(kId, "true") + independent("encrypt", kSecret, plain);
    auto opened = read(foreign);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened.value().data->toJson(), entryJson());
}

TEST_F(UlvoDocumentFormatTest, TheTypedSecretWinsOverTheKeychain)
{
    // The keychain deliberately holds a different secret, so the result tells which of the two was
    // used for sealing.
    ASSERT_TRUE(storeDocumentSecret(QStringLiteral("keychain secret"), kId).ok());
    const QByteArray file = save(true, QStringLiteral("typed"));
    EXPECT_FALSE(independent("decrypt", QStringLiteral("typed"), file.sliced(100)).isEmpty());
    EXPECT_TRUE(read(file, QStringLiteral("typed")).ok());
    // With no typed key the reader falls back on the keychain and finds a secret that does not
    // fit. That is CouldNotDecrypt; the kind that mentions a missing secret is kept for an empty
    // keychain, as the next test shows.
    expectIOError(read(file), ProjectIOError::Kind::CouldNotDecrypt);
}

TEST_F(UlvoDocumentFormatTest, EncryptedFilesFailWithoutTheRightSecret)
{
    // Saving with a typed key puts nothing in the keychain, so the first read below has no secret
    // at all.
    const QByteArray file = save(true, kSecret);
    expectIOError(read(file), ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect);
    expectIOError(read(file, QStringLiteral("wrong")), ProjectIOError::Kind::CouldNotDecrypt);
    QByteArray altered = file;
    // Offset 150 lies in the sealed body, 50 bytes past the header. Flipping one bit there must
    // make the whole file fail, not yield slightly different JSON.
    altered[150] = char(altered[150] ^ 1);
    expectIOError(read(altered, kSecret), ProjectIOError::Kind::CouldNotDecrypt);
    // This leaves 20 bytes of body, fewer than the 24 that sealing adds even to an empty text, so
    // the reader has to check the length before it splits the body up.
    expectIOError(read(file.first(120), kSecret), ProjectIOError::Kind::CouldNotDecrypt);

    auto container = UlvoDocumentFormat::makeContainer(*project, true);
    // A missing secret does not stop makeContainer(); it comes to light here, when the body has to
    // be sealed.
    auto noSecret = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    ASSERT_FALSE(noSecret.ok());
    EXPECT_TRUE(isProjectIOError(noSecret.error(), ProjectIOError::Kind::CouldNotEncrypt));
}

TEST_F(UlvoDocumentFormatTest, HeadersAreReadOnlyWhenTheyHaveFourParts)
{
    struct Row
    {
        const char *name;
        QByteArray file;
        bool hasHeader;
        bool encrypted;
        qint64 build;
    };
    const QByteArray body = "{}";
    const QByteArray good = header(kId, "false");
    QByteArray fiveParts = good;
    // Byte 99 is the last of the header and was padding. A fourth bar there makes five parts, the
    // last of them empty, and the header is rejected.
    fiveParts[99] = '|';
    QByteArray notUtf8 = good;
    // 0xC3 opens a two-byte UTF-8 sequence, but the percent sign at byte 99 cannot continue it, so
    // these 100 bytes are not valid text.
    notUtf8[98] = char(0xC3);
    // Four parts are enough to count as a header, even when their content is odd. The id is not
    // checked at this stage, "maybe" is taken as encrypted, and "abc" gives build number 0.
    QByteArray other = "X|abc|maybe|";
    other += QByteArray(100 - other.size(), '%');
    // A file of exactly 100 bytes has no body and therefore no header either. In rows without a
    // header the last two columns are fillers.
    const Row rows[] = {
        {"plain", good + body, true, false, Bundle::buildNumber()},
        {"exactly 100 bytes", good, false, false, 0},
        {"five parts", fiveParts + body, false, false, 0},
        {"cut UTF-8", notUtf8 + body, false, false, 0},
        {"neither true nor false, no number", other + body, true, true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = UlvoDocumentFormat::parseHeader(row.file);
        ASSERT_EQ(parsed.has_value(), row.hasHeader);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->encrypted, row.encrypted);
        EXPECT_EQ(parsed->buildNumber, row.build);
    }
}

// Files of earlier versions, made here rather than copied in as blobs.
TEST_F(UlvoDocumentFormatTest, OlderFormsAreRead)
{
    // The present form serves as the expected result: whatever older shape a row has, saving the
    // project read from it must give exactly this JSON.
    const OrderedJson entry = entryJson();
    OrderedJson olderEntry = entry;
    olderEntry.erase("documentVersionCode");
    // Older port ids carried a suffix, so "x" was stored as "x_0". The reader has to take it off
    // again, or the final comparison with the present form would fail.
    for (auto &link : olderEntry["linkEntries"]) {
        for (const char *end : {"portFrom", "portTo"})
            link[end]["portId"] = link[end]["portId"].get<std::string>() + "_0";
    }
    // In the older block form "data" is a Base64 string of the entry's JSON instead of a nested
    // object.
    const auto block = [](const QByteArray &bytes) { return bytes.toBase64().toStdString(); };
    // The version members are left out on purpose; the reader must supply them.
    const auto container = [](bool encrypted, const OrderedJson &data) {
        return OrderedJson{
            {"encrypted", encrypted}, {"projectID", kId.toStdString()}, {"data", data}};
    };

    struct Row
    {
        const char *name;
        QByteArray file;
        std::optional<QString> typed;
    };
    // In the older encrypted form only the entry is sealed. The container around it stays readable
    // JSON, which is how the reader learns the project id and the encrypted flag without a header.
    const QByteArray sealedEntry = encrypt(prettyJson(olderEntry), kSecret).bytes;
    const Row rows[] = {
        {"no header, no version members", compactJson(container(false, olderEntry)), {}},
        {"plain Base64 block", compactJson(container(false, block(prettyJson(olderEntry)))), {}},
        {"encrypted block, typed key", compactJson(container(true, block(sealedEntry))), kSecret},
        {"header and plain block",
         header(kId, "false") + prettyJson(container(false, block(compactJson(olderEntry)))),
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto read = UlvoDocumentFormat::decodeContainer(row.file, row.typed);
        ASSERT_TRUE(read.ok()) << documentErrorMessage(read.error()).toStdString();
        // Absent version members come back as those of the running build, so an older file is
        // indistinguishable from a new one once it is read.
        EXPECT_EQ(read.value().versionCode, 2);
        EXPECT_EQ(read.value().encodedBy, Bundle::buildNumber());
        const auto restored = makeProject(*read.value().data);
        EXPECT_EQ(restored->links().size(), 1);
        EXPECT_EQ(*makeFileEntry(*restored)->toJson(), entry);
    }

    const QByteArray encryptedBlock = compactJson(container(true, block(sealedEntry)));
    // For the older block a missing key and a wrong key give the same kind of error, whereas a
    // wholly encrypted file reports a wrong key as CouldNotDecrypt.
    expectIOError(read(encryptedBlock),
                  ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect);
    expectIOError(read(encryptedBlock, QStringLiteral("wrong")),
                  ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect);
    // The keychain serves the older form too, under the project id found in the readable
    // container.
    ASSERT_TRUE(storeDocumentSecret(kSecret, kId).ok());
    EXPECT_TRUE(read(encryptedBlock).ok());
}

TEST_F(UlvoDocumentFormatTest, MalformedFilesGiveErrorsNotCrashes)
{
    const QByteArray plain = save(false);
    // Each call parses the intact file afresh, so one row's change cannot leak into another. The
    // header stays valid, which leaves the altered member as the sole reason for the refusal.
    const auto json = [&](const std::function<void(OrderedJson &)> &change) {
        OrderedJson container = *parseJson(plain.sliced(100));
        change(container);
        return header(kId, "false") + prettyJson(container);
    };
    struct Row
    {
        const char *name;
        QByteArray file;
        // No kind means that a CodingError is expected instead: the text could not be parsed, or a
        // member of the container is missing or of the wrong type.
        std::optional<ProjectIOError::Kind> kind;
    };
    // The header decides how the body is treated. Called plain, a sealed body fails as JSON;
    // called encrypted, a JSON body fails to decrypt. In the last row both ids are valid UUIDs, so
    // the mismatch between header and container is what gets the file refused.
    const Row rows[] = {
        {"empty", QByteArray(), {}},
        {"truncated JSON", plain.first(plain.size() / 2), {}},
        {"not JSON after a header", header(kId, "false") + "garbage", {}},
        {"header says plain, body encrypted",
         header(kId, "false") + save(true, kSecret).sliced(100),
         {}},
        {"header says encrypted, body plain", header(kId, "true") + plain.sliced(100),
         ProjectIOError::Kind::CouldNotDecrypt},
        {"data is a number", json([](OrderedJson &c) { c["data"] = 4; }),
         ProjectIOError::Kind::CouldNotUnarchiveContainer},
        {"data is null", json([](OrderedJson &c) { c["data"] = nullptr; }),
         ProjectIOError::Kind::CouldNotUnarchiveContainer},
        {"data is not Base64", json([](OrderedJson &c) { c["data"] = "%%%"; }),
         ProjectIOError::Kind::CouldNotUnarchiveContainer},
        {"node of kind 23",
         json([](OrderedJson &c) { c["data"]["nodeEntries"][0]["nodeType"] = 23; }),
         ProjectIOError::Kind::CouldNotUnarchiveContainer},
        {"encrypted missing", json([](OrderedJson &c) { c.erase("encrypted"); }), {}},
        {"projectID a number", json([](OrderedJson &c) { c["projectID"] = 1; }), {}},
        {"header names another project",
         json([](OrderedJson &c) { c["projectID"] = "7C9E6679-7425-40DE-944B-E07FC1F90AE7"; }),
         ProjectIOError::Kind::InvalidProject},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The right key is passed for each row, so no row can fail merely for want of a secret.
        auto result = read(row.file, kSecret);
        ASSERT_FALSE(result.ok());
        if (row.kind)
            EXPECT_TRUE(isProjectIOError(result.error(), *row.kind))
                << documentErrorMessage(result.error()).toStdString();
        else
            EXPECT_TRUE(std::holds_alternative<CodingError>(result.error()))
                << documentErrorMessage(result.error()).toStdString();
    }
}

// 50,000 nested arrays followed by another member once overflowed the stack while the file was
// parsed; now the reader refuses the file and says why, wherever the value sits.
TEST_F(UlvoDocumentFormatTest, ValuesNestedTooDeeplyAreRefusedWithTheReason)
{
    OrderedJson entry = entryJson();
    // A marker string stands in for the deep value and is swapped for raw brackets after
    // serialising, so the test never has to build or print a JSON value that deep itself.
    entry["options"] = "@deep@";
    entry["after"] = 1;
    // The marker's quotes are replaced along with it; otherwise the brackets would end up as
    // harmless text inside a string. The result is 50,000 levels deep against a limit of 512.
    const QByteArray data =
        compactJson(entry).replace("\"@deep@\"", QByteArray(50000, '[') + QByteArray(50000, ']'));
    // The same trick again: "data" is spliced in as finished JSON text, either an object or a
    // quoted block.
    const auto container = [](bool encrypted, const QByteArray &dataJson) {
        return compactJson(
                   {{"encrypted", encrypted}, {"projectID", kId.toStdString()}, {"data", "@"}})
            .replace("\"@\"", dataJson);
    };
    // The quotes belong to the result because it is spliced into JSON text rather than assigned to
    // a member.
    const auto block = [](const QByteArray &bytes) { return '"' + bytes.toBase64() + '"'; };
    // The two messages tell where the depth was met. In the first row it is met while parsing the
    // file itself. A block is just a string to that parser, so the depth appears when the decoded
    // block is parsed, and the message adds the place.
    const char *inData = "The given data is nested too deeply (more than 512 levels).";
    const char *inBlock = "The project data is nested too deeply (more than 512 levels). (at data)";
    const struct
    {
        const char *name;
        QByteArray file;
        const char *message;
    } rows[] = {
        {"in data.options", header(kId, "false") + container(false, data), inData},
        {"in an older plain block", container(false, block(data)), inBlock},
        {"in an older encrypted block", container(true, block(encrypt(data, kSecret).bytes)),
         inBlock},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = read(row.file, kSecret);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(documentErrorMessage(result.error()),
                  QStringLiteral("The project file is damaged: ") + row.message);
    }
}

// An id that is not a UUID must never reach the keychain: "default" names the secret of every
// secure value.
TEST_F(UlvoDocumentFormatTest, ProjectIdsThatAreNotUuidsAreRefused)
{
    // The default secret has to exist first, so that a lookup under the id "default" would have
    // something to find.
    ASSERT_TRUE(defaultSecret().ok());
    const auto itemsBefore = keychain->items().size();
    // One id that names a real keychain entry, one that looks like a path, and an empty one.
    for (const QString &bad : {QStringLiteral("default"), QStringLiteral("../../x"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        const QByteArray sealed = save(true, kSecret).sliced(100);
        // Neither a typed key nor a stored one is available for this encrypted file. Getting
        // InvalidProject rather than a missing secret shows that the id is checked before the
        // keychain is asked.
        expectIOError(read(header(bad, "true") + sealed), ProjectIOError::Kind::InvalidProject,
                      bad);

        // Without a header the id comes from the container, so that route needs the same check,
        // first for plain data.
        OrderedJson container = *parseJson(save(false).sliced(100));
        container["projectID"] = bad.toStdString();
        expectIOError(read(prettyJson(container)), ProjectIOError::Kind::InvalidProject, bad);
        // Turns the data into the older Base64 block and then marks it encrypted. The block is not
        // really sealed, which makes no difference, since the id is refused before decryption.
        container["data"] = container["data"].dump();
        container["data"] = QByteArray::fromStdString(container["data"].get<std::string>())
                                .toBase64()
                                .toStdString();
        container["encrypted"] = true;
        expectIOError(read(prettyJson(container)), ProjectIOError::Kind::InvalidProject, bad);

        // The rule holds for writing too. A container can still be made for such a project, but
        // encodeProject() refuses it before it looks for a secret.
        Project other;
        other.setId(bad);
        auto made = UlvoDocumentFormat::makeContainer(other, true);
        ASSERT_TRUE(made.ok());
        auto written = UlvoDocumentFormat::encodeProject(made.value(), std::nullopt);
        ASSERT_FALSE(written.ok());
        EXPECT_TRUE(isProjectIOError(written.error(), ProjectIOError::Kind::InvalidProject));
    }
    // An unchanged count shows that no secret was created under one of these ids along the way.
    EXPECT_EQ(keychain->items().size(), itemsBefore);
}

TEST_F(UlvoDocumentFormatTest, KeptSecureValuesInTheClearNeedAnEncryptedFile)
{
    // This node is given as raw JSON, with its property value itself a string of JSON that says
    // its content is not stored encrypted.
    const OrderedJson task = {
        {"nodeId", "t"},
        {"nodeType", 22},
        {"nodeProperties",
         {{{"key", "tasknode.property"},
           {"value",
            R"({"holder":{"pw":"aHVudGVyMg=="},"flags":{"pw":[1]},"storeEncrypted":false})"}}}}};
    // Kept records are nodes the project carries as raw JSON and writes back as they were, so
    // their clear values cannot be sealed one by one on saving.
    project->setKeptRecords({{task}, {}});
    auto plain = UlvoDocumentFormat::makeContainer(*project, false);
    // The refusal comes from makeContainer(), before a single byte is encoded, and its message
    // names the node so that a user can find it.
    ASSERT_FALSE(plain.ok());
    EXPECT_TRUE(isProjectIOError(plain.error(), ProjectIOError::Kind::InvalidProperty));
    EXPECT_TRUE(documentErrorMessage(plain.error()).contains("node t"));

    const QByteArray file = save(true, kSecret);
    auto back = read(file, kSecret);
    ASSERT_TRUE(back.ok());
    // In an encrypted file the body as a whole is sealed, so the record is allowed and comes back
    // unchanged, member for member.
    EXPECT_EQ(makeProject(*back.value().data)->keptRecords().nodeEntries, QList<OrderedJson>{task});
}

TEST_F(UlvoDocumentFormatTest, ResavingKeepsTheBlobsOfUntouchedSecureValues)
{
    QvCollection variables;
    for (const char *key : {"kept", "echoed", "changed"}) {
        auto row = std::make_shared<QvCollectionElement>(
            QString::fromLatin1(key), QStringLiteral("value of %1").arg(key), QString());
        row->setFlags({OptionFlag::secure, OptionFlag::enabled});
        variables.elements.append(row);
    }
    project->configurations().first()->setVariables(variables);
    // The first save seals the three values; their stored text is the yardstick for the second
    // save.
    const QByteArray firstFile = save(false);
    const auto first = parseJson(firstFile.sliced(100));
    ASSERT_TRUE(first);

    // Loading replaces the fixture's project, which save() and entryJson() use, so the rows now
    // stem from the file and not from the code above.
    project = makeProject(*read(firstFile).value().data);
    const QList<QvCollectionElementPtr> rows =
        project->configurations().first()->variables().elements;
    // An editor writing back the text it shows changes nothing.
    rows[1]->setValue(rows[1]->value());
    rows[2]->setValue(QStringLiteral("new value"));
    const QByteArray file = save(false);
    const auto second = parseJson(file.sliced(100));
    ASSERT_TRUE(second);

    // The stored text is compared, not the decrypted value, because an untouched row must keep its
    // sealed bytes. Two missing rows would compare equal as well; the loop below rules that out by
    // asserting that each row is found.
    EXPECT_EQ(storedRowValue(*second, "kept"), storedRowValue(*first, "kept"));
    EXPECT_EQ(storedRowValue(*second, "echoed"), storedRowValue(*first, "echoed"));
    EXPECT_NE(storedRowValue(*second, "changed"), storedRowValue(*first, "changed"));

    // Both this reader and an independent one open every value of the re-saved file.
    const QMap<QString, QString> expected{
        {"kept", "value of kept"}, {"echoed", "value of echoed"}, {"changed", "new value"}};
    const auto reread = makeProject(*read(file).value().data);
    EXPECT_EQ(QvCollection::dictionary(reread->configurations().first()->variables().elements),
              expected);
    // In a plain file secure values are sealed one by one with the default secret, not with a
    // project secret, so that is the key the other implementation needs.
    const DocumentSecretResult secret = storedDefaultSecret();
    ASSERT_TRUE(secret.ok());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto stored = storedRowValue(*second, toStdString(it.key()));
        ASSERT_TRUE(stored) << it.key().toStdString();
        const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(*stored));
        EXPECT_EQ(independent("decrypt", *secret.secret, blob), it.value().toUtf8())
            << it.key().toStdString();
    }
}
