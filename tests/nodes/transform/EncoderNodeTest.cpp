#include "nodes/transform/EncoderNode.h"
#include "../NodeTestSupport.h"
#include "nodes/transform/TransformNodeKinds.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Settings = EncoderPropertyWrapper;

// What Python's urllib.parse.quote makes of each text with the safe characters given (it always
// keeps letters, digits and "_.-~").
QStringList pythonQuote(const QStringList &texts, const QString &safe)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys,urllib.parse\n"
                                 "texts=json.load(sys.stdin)\n"
                                 "print(json.dumps([urllib.parse.quote(t, safe=sys.argv[1]) "
                                 "for t in texts]))"),
                  safe});
    python.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000)) << python.errorString().toStdString();
    QStringList quoted;
    for (const auto &value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        quoted.append(value.toString());
    return quoted;
}

} // namespace

TEST(EncoderNodeTest, Base64AndHexFollowTheStandardVectors)
{
    struct Case
    {
        QString text;
        const char *base64;
        const char *hex;
    };
    // RFC 4648, section 10, and a character of two UTF-8 bytes.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "66"},
        {"fo", "Zm8=", "666f"},
        {"foo", "Zm9v", "666f6f"},
        {"foob", "Zm9vYg==", "666f6f62"},
        {"fooba", "Zm9vYmE=", "666f6f6261"},
        {"foobar", "Zm9vYmFy", "666f6f626172"},
        {"abc", "YWJj", "616263"},
        {QStringLiteral("é"), "w6k=", "c3a9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encodeText(c.text, EncodingMode::Base64, false, true), c.base64);
        EXPECT_EQ(encodeText(c.text, EncodingMode::Hex, false, true), c.hex);
        EXPECT_EQ(encodeText(c.text, EncodingMode::Hex, true, true), QString(c.hex).toUpper());
    }
}

TEST(EncoderNodeTest, PercentEncodingMatchesPythonQuoteWithTheSameSafeCharacters)
{
    const QStringList texts = {
        QStringLiteral("a b&c=d/e?f:g"),
        QStringLiteral("@;#%[]{}|\\^`\"<>"),
        QStringLiteral("!$'()*+,-._~=:"),
        QStringLiteral("é€😀 tab\tnew\nline"),
        QStringLiteral(""),
        QStringLiteral("https://example.com/a path?q=1&r=ü#frag"),
    };
    QStringList withColon;
    QStringList withoutColon;
    for (const QString &text : texts) {
        withColon.append(encodeText(text, EncodingMode::URLEncoded, false, true));
        withoutColon.append(encodeText(text, EncodingMode::URLEncoded, false, false));
    }
    EXPECT_EQ(withColon, pythonQuote(texts, QStringLiteral("!$'()*+,=")));
    EXPECT_EQ(withoutColon, pythonQuote(texts, QStringLiteral("!$'()*+,=:")));
    EXPECT_EQ(withColon.first(), "a%20b%26c=d%2Fe%3Ff%3Ag");
    EXPECT_EQ(withoutColon.first(), "a%20b%26c=d%2Fe%3Ff:g");
}

TEST(EncoderNodeTest, StoredSettingsFallBackToTheirDefaults)
{
    struct Case
    {
        const char *name;
        const char *stored;
        EncodingMode mode;
        bool upperCaseHex;
        bool encodeColon;
    };
    const Case cases[] = {
        {"unknown mode", R"({"encodingMode":7})", EncodingMode::Base64, false, true},
        {"no mode", R"({"options":{"holder":{},"flags":{},"storeEncrypted":true}})",
         EncodingMode::Base64, false, false},
        {"no options", R"({"encodingMode":1})", EncodingMode::Hex, false, true},
        {"mode as text", R"({"encodingMode":"2"})", EncodingMode::Base64, false, true},
        {"stored choices",
         R"({"options":{"holder":{"encodenode.options.upperCaseHex":"MQ=="},"flags":{},)"
         R"("storeEncrypted":true},"encodingMode":2})",
         EncodingMode::URLEncoded, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EncoderProperty property;
        property.setEncodedValue(QString::fromUtf8(c.stored));
        const Settings settings = property.value();
        EXPECT_EQ(settings.encodingMode, c.mode);
        EXPECT_EQ(settings.options->boolValue(Settings::upperCaseHexKey), c.upperCaseHex);
        EXPECT_EQ(settings.options->boolValue(Settings::urlEncodeColonKey), c.encodeColon);
    }
}

TEST(EncoderNodeTest, RunEncodesTheDocumentTextWithItsLineEnding)
{
    registerTransformNodeKinds();
    auto project = std::make_shared<Project>();
    auto node = addNode<EncoderNode>(*project);
    EXPECT_TRUE(node->execute(*project, nullptr).messages.isEmpty()) << "no input, no output";

    auto feed = feedInto(*project, node->ports().at(0));
    Document document = textDocument(QStringLiteral("a\r\nb"));
    document.lineEnding = DocumentLineEnding::LF;
    feed->postDocument(*project, document);
    Settings settings;
    settings.encodingMode = EncodingMode::Hex;
    node->encoderProperty()->setValue(settings);

    const auto posted = postedDocument(node->execute(*project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "610a62");
    EXPECT_EQ(posted->data().language, DocumentLang::Text);
    EXPECT_EQ(posted->data().encoding, StringEncoding::utf8);

    auto restored = roundTrip(*project);
    ASSERT_TRUE(restored);
    auto restoredNode = std::dynamic_pointer_cast<EncoderNode>(restored->node(node->id()));
    ASSERT_TRUE(restoredNode);
    EXPECT_EQ(restoredNode->encoderProperty()->value().encodingMode, EncodingMode::Hex);
}
