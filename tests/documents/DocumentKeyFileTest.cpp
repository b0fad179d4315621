#include "documents/DocumentKeyFile.h"
#include "documents/DocumentKeyStore.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

TEST(DocumentKeyFileTest, WritesTheMembersInOrderWithTheDateFrom2001)
{
    const ExportableKey key{"My key", "-",
                            QDateTime::fromMSecsSinceEpoch(978307200000 + 1500, Qt::UTC),
                            "-----BEGIN RSA PRIVATE KEY-----\nAB/C\n-----END RSA PRIVATE KEY-----"};
    EXPECT_EQ(encodeKeyFile(key), QByteArray("{\n"
                                             "  \"label\" : \"My key\",\n"
                                             "  \"comment\" : \"-\",\n"
                                             "  \"createdAt\" : 1.5,\n"
                                             "  \"key\" : \"-----BEGIN RSA PRIVATE KEY-----\\nAB\\/"
                                             "C\\n-----END RSA PRIVATE KEY-----\"\n"
                                             "}"));

    ExportableKey undated = key;
    undated.createdAt.reset();
    EXPECT_FALSE(encodeKeyFile(undated).contains("createdAt"));
    EXPECT_EQ(decodeKeyFile(encodeKeyFile(undated)).value(), undated);
    // A date before 2001 and one with a fraction of a millisecond's precision come back.
    ExportableKey old = key;
    old.createdAt = QDateTime::fromMSecsSinceEpoch(123456789, Qt::UTC);
    EXPECT_EQ(decodeKeyFile(encodeKeyFile(old)).value(), old);
}

TEST(DocumentKeyFileTest, ReaderNeedsTheStringMembersAndToleratesTheRest)
{
    const auto read = decodeKeyFile(R"({"key":"k","extra":[1],"createdAt":null,
                                        "comment":"c","label":"l"})");
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    EXPECT_EQ(read->label, "l");
    EXPECT_EQ(read->comment, "c");
    EXPECT_EQ(read->key, "k");
    EXPECT_FALSE(read->createdAt.has_value());
    EXPECT_EQ(decodeKeyFile(R"({"label":"l","comment":"c","key":"k","createdAt":40})")
                  ->createdAt->toMSecsSinceEpoch(),
              978307240000);

    const QByteArray deep = R"({"label":)" + QByteArray(50000, '[') + QByteArray(50000, ']') +
                            R"(,"comment":"c","key":"k"})";
    const struct
    {
        const char *name;
        QByteArray json;
        CodingError::Kind kind;
    } faults[] = {
        {"not JSON", "label: l", CodingError::Kind::dataCorrupted},
        {"nested 50,000 deep", deep, CodingError::Kind::dataCorrupted},
        {"not an object", "[]", CodingError::Kind::typeMismatch},
        {"no label", R"({"comment":"c","key":"k"})", CodingError::Kind::keyNotFound},
        {"no key", R"({"label":"l","comment":"c"})", CodingError::Kind::keyNotFound},
        {"comment a number", R"({"label":"l","comment":1,"key":"k"})",
         CodingError::Kind::typeMismatch},
        {"date a string", R"({"label":"l","comment":"c","key":"k","createdAt":"2001"})",
         CodingError::Kind::typeMismatch},
        {"date out of range", R"({"label":"l","comment":"c","key":"k","createdAt":1e300})",
         CodingError::Kind::dataCorrupted},
    };
    for (const auto &fault : faults) {
        const auto decoded = decodeKeyFile(fault.json);
        ASSERT_FALSE(decoded.ok()) << fault.name;
        EXPECT_EQ(decoded.error().kind, fault.kind) << fault.name;
    }
    EXPECT_EQ(decodeKeyFile(deep).error().message(),
              "The key file is nested too deeply (more than 512 levels).");
}

TEST(DocumentKeyFileTest, LabelsSortByCodePointsOfTheirComposedForm)
{
    std::vector<KeyHolder> keys;
    // "e" with a combining acute accent composes to U+00E9, which sorts after "f"; U+10000 (a
    // surrogate pair in UTF-16) sorts after U+FFFD although its first code unit is smaller.
    for (const QString &label :
         {QString("b"), QString("a"), QString::fromUtf8("\U00010000"), QString::fromUtf8("e\u0301"),
          QString::fromUtf8("\uFFFD"), QString("f"), QString("A"), QString("B")})
        keys.push_back({label, label.toUtf8(), std::nullopt, std::nullopt});
    documentkeys::sortByLabel(keys);
    QStringList order;
    for (const KeyHolder &key : keys)
        order.append(key.label);
    EXPECT_EQ(order, (QStringList{"A", "B", "a", "b", "f", QString::fromUtf8("e\u0301"),
                                  QString::fromUtf8("\uFFFD"), QString::fromUtf8("\U00010000")}));
}

TEST(DocumentKeyFileTest, ProposedFileNameCanOnlyNameAnEntryOfTheChosenFolder)
{
    const struct
    {
        QString label;
        QString name;
    } cases[] = {
        {"My signing key", "My-signing-key.key"},
        {"tab\tstays", "tab\tstays.key"},
        {"../../etc/passwd", "etcpasswd.key"},
        {"..", "key.key"},
        {".hidden", "hidden.key"},
        {QString("nul") + QChar::Null + "byte", "nulbyte.key"},
        {"", "key.key"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(documentkeys::proposedFileName(c.label), c.name) << c.label.toStdString();
}

} // namespace
