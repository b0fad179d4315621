#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/TransformNodeKinds.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <limits>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// 2021-01-01T00:00:00Z in seconds since 2001.
constexpr double kNewYear2021 = 631152000;

DateGenerator fixedDate(double date, const QString &pattern, const QString &zone,
                        const QString &locale = QStringLiteral("en_US"))
{
    DateGenerator generator;
    generator.useNow = false;
    generator.date = date;
    generator.dateFormatPattern = pattern;
    generator.timeZone = zone;
    generator.locale = locale;
    return generator;
}

QString generated(const Generator &generator)
{
    return std::visit([](const auto &g) { return g.generate().body; }, generator);
}

std::shared_ptr<GeneratorNode> nodeWith(Project &project, const Generator &generator)
{
    auto node = addNode<GeneratorNode>(project);
    node->generatorProperty()->setValue({generator});
    return node;
}

class GeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override { registerTransformNodeKinds(); }
};

} // namespace

TEST_F(GeneratorTest, DatesAtFixedInstants)
{
    const QString iso = dateTimeFormatPresetPattern(DateTimeFormatPreset::ISO8601);
    struct Case
    {
        const char *name;
        DateGenerator generator;
        const char *expected;
    };
    DateGenerator stampNearEnd = fixedDate(kNewYear2021 + 0.999, iso, "UTC");
    stampNearEnd.style = DateFormatStyle::TimeStamp;
    DateGenerator stampBefore1970 = fixedDate(-kSecondsFrom1970To2001 - 0.5, iso, "UTC");
    stampBefore1970.style = DateFormatStyle::TimeStamp;
    const Case cases[] = {
        {"timestamp rounds down", stampNearEnd, "1609459200"},
        {"timestamp before 1970", stampBefore1970, "-1"},
        {"ISO in Berlin", fixedDate(kNewYear2021, iso, "Europe/Berlin"),
         "2021-01-01T01:00:00+01:00"},
        {"ISO at offset zero", fixedDate(kNewYear2021, iso, "UTC"), "2021-01-01T00:00:00Z"},
        {"RFC preset",
         fixedDate(kNewYear2021,
                   dateTimeFormatPresetPattern(DateTimeFormatPreset::InternetStandard), "UTC"),
         "Fri, 01 Jan 2021 00:00:00 +0000"},
        {"RFC preset in German",
         fixedDate(kNewYear2021,
                   dateTimeFormatPresetPattern(DateTimeFormatPreset::InternetStandard), "UTC",
                   "de_DE"),
         "Fr., 01 Jan. 2021 00:00:00 +0000"},
        {"medium preset",
         fixedDate(kNewYear2021, dateTimeFormatPresetPattern(DateTimeFormatPreset::medium), "UTC"),
         "2021/01/01 00:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.generator.generate().body, c.expected);
        EXPECT_EQ(c.generator.generate().language, DocumentLang::Text);
    }
}

TEST_F(GeneratorTest, NowIsTakenAtEachRunAndTheStoredDateStays)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<GeneratorNode>(*project);
    auto date = std::get<DateGenerator>(node->generatorProperty()->value().generator);
    date.style = DateFormatStyle::TimeStamp;
    date.date = 0;
    node->generatorProperty()->setValue({date});
    const auto posted = postedDocument(node->execute(*project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_GT(posted->data().body.toLongLong(), 1600000000);
    EXPECT_EQ(std::get<DateGenerator>(node->generatorProperty()->value().generator).date, 0);

    const auto fresh = std::get<DateGenerator>(makeDefaultGenerator(GeneratorType::Date));
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$")
            .match(fresh.generate().body)
            .hasMatch())
        << fresh.generate().body.toStdString();
}

TEST_F(GeneratorTest, NumbersStayWithinTheirBounds)
{
    QSet<qint64> seen;
    for (int i = 0; i < 400; ++i) {
        const qint64 value = randomNumberInRange(0, 10);
        ASSERT_TRUE(value >= 0 && value <= 10);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 11) << "every value of a small range comes out";
    for (int i = 0; i < 50; ++i) {
        const qint64 value = randomNumberInRange(-3, 3);
        ASSERT_TRUE(value >= -3 && value <= 3);
    }
    EXPECT_EQ(randomNumberInRange(7, 7), 7);
    EXPECT_EQ(randomNumberInRange(5, 4), 0) << "an empty range gives 0, as stored projects expect";
    bool negative = false;
    for (int i = 0; i < 64 && !negative; ++i)
        negative = randomNumberInRange(std::numeric_limits<qint64>::min(),
                                       std::numeric_limits<qint64>::max()) < 0;
    EXPECT_TRUE(negative);
    EXPECT_EQ((NumberGenerator{-12, -12}.generate().body), "-12");
}

TEST_F(GeneratorTest, NoncesInTheirThreeEncodings)
{
    const QRegularExpression alphanumeric("^[0-9A-Za-z]{32}$");
    const QString plain = NonceGenerator().generate().body;
    EXPECT_TRUE(alphanumeric.match(plain).hasMatch()) << plain.toStdString();
    EXPECT_NE(plain, NonceGenerator().generate().body);

    const QString base64 = NonceGenerator{32, NonceEncoding::Base64}.generate().body;
    EXPECT_EQ(base64.size(), 44);
    EXPECT_TRUE(base64.endsWith('='));
    EXPECT_TRUE(alphanumeric.match(QString::fromLatin1(QByteArray::fromBase64(base64.toLatin1())))
                    .hasMatch());

    const QString hex = NonceGenerator{32, NonceEncoding::Hex}.generate().body;
    EXPECT_TRUE(QRegularExpression("^((3[0-9])|(4[1-9a-f])|(5[0-9a])|(6[1-9a-f])|(7[0-9a]))+$")
                    .match(hex)
                    .hasMatch())
        << hex.toStdString();
    EXPECT_EQ(hex.size(), 64);

    for (const NonceEncoding encoding :
         {NonceEncoding::Default, NonceEncoding::Base64, NonceEncoding::Hex})
        EXPECT_EQ((NonceGenerator{0, encoding}.generate().body), "");
}

TEST_F(GeneratorTest, StoredNonceLengthOutOfBoundsFailsTheRunClearly)
{
    auto project = std::make_shared<Project>();
    for (const qint64 length : {qint64(-1), NonceGenerator::maxLength + 1}) {
        auto node = nodeWith(*project, NonceGenerator{length, NonceEncoding::Default});
        try {
            node->execute(*project, nullptr);
            FAIL() << "expected a NodeError";
        } catch (const NodeError &error) {
            EXPECT_EQ(error.message,
                      QStringLiteral("The nonce length %1 is not between 0 and 99999").arg(length));
        }
    }
    auto node = nodeWith(*project, NonceGenerator{NonceGenerator::maxLength, NonceEncoding::Hex});
    EXPECT_EQ(postedDocument(node->execute(*project, nullptr))->data().body.size(),
              2 * NonceGenerator::maxLength);
}

TEST_F(GeneratorTest, UuidsAndPkcePairs)
{
    const QRegularExpression uuidForm(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString first = UUIDGenerator().generate().body;
    EXPECT_TRUE(uuidForm.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(uuidForm.match(UUIDGenerator{5, NonceEncoding::Hex}.generate().body).hasMatch());
    EXPECT_NE(first, UUIDGenerator().generate().body);

    // RFC 7636, appendix B.
    EXPECT_EQ(PKCEGenerator::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    const QRegularExpression keyValue(
        "^verifier=([A-Za-z0-9_-]{43})&challenge=([A-Za-z0-9_-]{43})$");
    const auto pair = keyValue.match(PKCEGenerator().generate().body);
    ASSERT_TRUE(pair.hasMatch());
    EXPECT_EQ(pair.captured(2), PKCEGenerator::codeChallenge(pair.captured(1)));
    EXPECT_NE(pair.captured(1), keyValue.match(PKCEGenerator().generate().body).captured(1));

    const Document json =
        PKCEGenerator{PKCEGeneratorOutputFormat::JSON, PKCEGeneratorCodeChallengeMethod::Plain}
            .generate();
    EXPECT_EQ(json.language, DocumentLang::JSON);
    const auto parsed = parseJson(json.body.toUtf8());
    ASSERT_TRUE(parsed && parsed->is_object());
    EXPECT_EQ(parsed->size(), 2u);
    EXPECT_EQ(parsed->at("verifier"), parsed->at("challenge"));
    EXPECT_EQ(parsed->at("verifier").get<std::string>().size(), 43u);
    EXPECT_TRUE(json.body.contains("\"verifier\" : "));
}

TEST_F(GeneratorTest, StoredGeneratorsRestoreOrLeaveTheDefault)
{
    GeneratorProperty property;
    property.setEncodedValue(R"({"generatorType":2,"generator":{"min":5,"max":7}})");
    ASSERT_EQ(generatorType(property.value().generator), GeneratorType::Number);
    EXPECT_EQ(std::get<NumberGenerator>(property.value().generator).min, 5);
    EXPECT_EQ(property.encodedValue(), R"({"generatorType":2,"generator":{"min":5,"max":7}})");

    const char *unreadable[] = {
        R"({"generatorType":5,"generator":{"min":5,"max":7}})",
        R"({"generatorType":2})",
        R"({"generatorType":2,"generator":{"min":5}})",
        R"({"generatorType":2,"generator":{"min":5,"max":9223372036854775808}})",
        R"({"generatorType":1,"generator":{"length":3,"encoding":3}})",
        R"({"generatorType":3,"generator":{"outputFormat":2,"codeChallengeMethod":0}})",
        R"({"generatorType":0,"generator":{"style":0,"useNow":true,"date":0,)"
        R"("dateFormatPattern":"yyyy","timeZone":{"identifier":"UTC"}}})",
    };
    for (const char *stored : unreadable) {
        GeneratorProperty fresh;
        fresh.setEncodedValue(QString::fromUtf8(stored));
        EXPECT_EQ(generatorType(fresh.value().generator), GeneratorType::Date) << stored;
    }

    const QString date =
        R"({"generatorType":0,"generator":{"style":1,"useNow":false,"date":631152000.5,)"
        R"("dateFormatPattern":"yyyy","timeZone":{"identifier":"Europe/Berlin"},)"
        R"("locale":{"identifier":"en_US"}}})";
    property.setEncodedValue(date);
    EXPECT_EQ(property.encodedValue(), date);
    EXPECT_EQ(generated(property.value().generator), "1609459200");

    auto project = std::make_shared<Project>();
    auto uuidNode = nodeWith(*project, UUIDGenerator{5, NonceEncoding::Hex});
    auto restored = roundTrip(*project);
    ASSERT_TRUE(restored);
    auto restoredNode = std::dynamic_pointer_cast<GeneratorNode>(restored->node(uuidNode->id()));
    ASSERT_TRUE(restoredNode);
    EXPECT_EQ(restoredNode->generatorProperty()->encodedValue(),
              R"({"generatorType":4,"generator":{"length":5,"encoding":2}})");
    EXPECT_TRUE(restoredNode->ports().size() == 1 &&
                restoredNode->ports().first()->direction() == PortDirection::output);
}
