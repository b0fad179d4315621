#include "nodes/data/JsonParsePlan.h"
#include "nodes/data/JsonValueBuilder.h"
#include "platform/js/JsContext.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace ulvo;

namespace {

constexpr std::size_t kNoLimit = ~std::size_t(0);
// Pieces of a few kilobytes, so that documents of a few kilobytes are built from many of them.
constexpr JsonPieceSize kSmallPieces{4096, 256};

// A context with the JSONPath library and its adapter, whose `jsonPieces` the builder calls.
struct AdapterContext
{
    AdapterContext()
    {
        for (const char *name : {":/jsonpath/jsonpath.js", ":/jsonpath/jsonpath-adapter.js"}) {
            QFile script(QString::fromLatin1(name));
            EXPECT_TRUE(script.open(QIODevice::ReadOnly));
            EXPECT_TRUE(context.evaluate(QString::fromUtf8(script.readAll())).ok());
        }
    }
    // The value's JSON text as the engine writes it, or the error.
    QString written(const JsResult<JsValue> &value)
    {
        if (!value)
            return QStringLiteral("error: ") + value.error().message;
        return written(value.value());
    }
    QString written(const Result<JsValue, JsonBuildFailure> &value)
    {
        if (!value)
            return QStringLiteral("not built: %1").arg(int(value.error().kind));
        return written(value.value());
    }
    QString written(const JsValue &value)
    {
        const auto text = context.evaluate(QStringLiteral("JSON.stringify")).value().call({value});
        return text ? text->toString() : QStringLiteral("error: ") + text.error().message;
    }
    JsContext context;
};

QString repeated(const QString &item, int count, const QString &open = QStringLiteral("["),
                 const QString &close = QStringLiteral("]"))
{
    QString text = open;
    text.reserve(item.size() * count + 2);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString(item).replace(QStringLiteral("#"), QString::number(i));
    }
    return text + close;
}

} // namespace

// The reading decides which texts reach the engine: one it took for JSON that the engine refuses,
// or the other way round, would make a query give a wrong answer. Every edge of the grammar, in
// both directions.
TEST(JsonParsePlanTest, TakesWhatTheEngineTakes)
{
    const QString texts[] = {
        "",
        " ",
        "0",
        "-0",
        "01",
        "1.",
        ".5",
        "1e",
        "1e+",
        "1E-5",
        "-",
        "--1",
        "+1",
        "1.0e+2",
        "-0.0",
        "0x10",
        "Infinity",
        "NaN",
        "true",
        "tru",
        "nul",
        "null ",
        " \n\r\t[ ] \n",
        QStringLiteral("\u00a0[]"),
        QStringLiteral("\ufeff[]"),
        "[1,]",
        "[,1]",
        "[1 2]",
        "[[]",
        "[]]",
        "[[[]]]",
        "{}",
        "{\"\":1}",
        "{\"a\":1,}",
        "{,}",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "{a:1}",
        "{'a':1}",
        "{\"a\":}",
        "{\"__proto__\":1}",
        "[1] [2]",
        "[1]x",
        "1 2",
        "\"\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\uD800\"",
        "\"\\x\"",
        "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
        "\"\\'\"",
        "\"\t\"",
        "\"\n\"",
        QStringLiteral("\"\u007f\u2028\""),
        "\"abc",
        "\"abc\\",
        QString(QChar(0)),
        QStringLiteral("\"a") + QChar(0) + QStringLiteral("\""),
        QStringLiteral("\"") + QChar(0xd800) + QStringLiteral("\""),
        "[1e400]",
        "[-]",
        "{\"a\":[1,{\"b\":null}],\"c\":\"d\"}",
        "[\"a\"\"b\"]",
        "[true false]",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        JsContext context;
        const bool engine = context.parseJson(text).ok();
        const JsonParsePlan plan = JsonParsePlan::read(text, kNoLimit);
        EXPECT_EQ(plan.outcome == JsonParsePlan::Outcome::Read, engine) << plan.error.toStdString();
        EXPECT_EQ(plan.error.isEmpty(), engine);
    }
}

TEST(JsonParsePlanTest, SaysWhereTheTextStopsBeingJson)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"{not json", "Expected a member name in quotes or '}' at line 1, column 2, found 'n'"},
        {"[1,\n 2,\n 3 4]", "Expected ',' or ']' at line 3, column 4, found '4'"},
        {"{\"a\": [1, 2}", "Expected ',' or ']' at line 1, column 12, found '}'"},
        {"[1, 2", "Expected ',' or ']' at line 1, column 6, found the end of the text"},
        {"[\n\"abc", "Expected '\"' to end the string that begins at line 2, column 1, found the "
                     "end of the text"},
        {"[\"a\tb\"]", "Expected a character or an escape in a string at line 1, column 4, found "
                       "U+0009"},
        {"[01]", "Expected ',' or ']' at line 1, column 3, found '1'"},
        {"[-x]", "Expected a digit at line 1, column 3, found 'x'"},
        {"{} []", "Expected the end of the text at line 1, column 4, found '['"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const JsonParsePlan plan = JsonParsePlan::read(QString::fromUtf8(c.text), kNoLimit);
        EXPECT_EQ(plan.outcome, JsonParsePlan::Outcome::Invalid);
        EXPECT_EQ(plan.error, QString::fromUtf8(c.error));
    }
}

// The estimate is what keeps a hostile body from the engine: it must not fall short of what the
// parse takes for the shapes that take the most (measured here against the engine itself), nor
// stand far above it for ordinary replies, which would then be refused for their size.
TEST(JsonParsePlanTest, EstimatesWhatTheEngineTakes)
{
    const int count = 200000;
    const struct
    {
        const char *name;
        QString text;
        bool ordinary;
    } shapes[] = {
        {"empty arrays", repeated("[]", count), false},
        {"empty objects", repeated("{}", count), false},
        {"numbers", repeated("#", count), true},
        {"short strings", repeated("\"ab\"", count), true},
        {"objects of one name", repeated("{\"a\":1}", count), true},
        {"objects of distinct names", repeated("{\"k#\":1}", count), false},
        {"one object of distinct names", repeated("\"k#\":1", count, "{", "}"), false},
        {"records",
         repeated("{\"id\":#,\"name\":\"item #\",\"active\":true,\"tags\":[\"a\",\"b\"],"
                  "\"owner\":{\"id\":#,\"login\":\"user\"}}",
                  count / 4),
         true},
        {"nesting", QString(count, QLatin1Char('[')) + QString(count, QLatin1Char(']')), false},
        {"one string", QLatin1Char('"') + QString(count * 20, QLatin1Char('x')) + QLatin1Char('"'),
         true},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const JsonParsePlan plan = JsonParsePlan::read(shape.text, kNoLimit);
        ASSERT_EQ(plan.outcome, JsonParsePlan::Outcome::Read);
        // What the engine kept of the shape before would be used again, and not be counted.
        JsContext::releaseFreedMemory();
        JsContext context;
        ASSERT_TRUE(context.parseJson(QStringLiteral("[1]")).ok());
        const qint64 before = test::memoryKiB("VmRSS");
        const auto parsed = context.parseJson(shape.text);
        const qint64 grown = (test::memoryKiB("VmRSS") - before) * 1024;
        ASSERT_TRUE(parsed.ok());
        EXPECT_GE(double(plan.memory) * test::kEngineAllocationGrowth, double(grown))
            << "estimate " << plan.memory;
        // The engine takes some of the memory of the shapes before again, so a growth can fall
        // short of what a parse takes; it never passes it.
        if (shape.ordinary) {
            EXPECT_LE(double(plan.memory), 4 * double(grown) + double(4 << 20))
                << "estimate " << plan.memory;
        }
    }
}

// Values too large for one piece are built from pieces, and what the query sees is what parsing
// the text whole gives: members in their order, a later duplicate's value in the first one's
// place, "__proto__" as a member, strings whose pieces cut between a surrogate pair or next to
// escapes.
TEST(JsonValueBuilderTest, PiecesBuildWhatAWholeParseGives)
{
    const qsizetype longString = kSmallPieces.characters * 2 + 7;
    QString escaped;
    escaped.reserve(longString + 16);
    while (escaped.size() < longString)
        escaped += QStringLiteral("ab\\u00e9\\n\\ud83d\\ude00\\\"") + QChar(0xd83d) + QChar(0xde00);
    const int many = int(kSmallPieces.values) * 2 + 3;
    const struct
    {
        const char *name;
        QString text;
    } documents[] = {
        {"an array of values of every kind",
         repeated("[#,-#.5e1,\"s#\",true,null,{\"a\":[]}]", many / 4)},
        {"an object with duplicate, numeric and special names",
         repeated("\"k#\":#", many, "{\"first\":0,\"__proto__\":{\"x\":1},\"10\":1,",
                  ",\"first\":\"last\",\"2\":2,\"__proto__\":[]}")},
        {"large values inside large values",
         QStringLiteral("{\"a\": %1, \"b\": [ %2 , \"tail\" ] }\n")
             .arg(repeated("#", many), repeated("{\"n\": #}", many))},
        {"a long string", QLatin1Char('"') + escaped + QLatin1Char('"')},
        {"long strings as members and elements",
         QStringLiteral("{\"s\":\"%1\",\"t\":[1,\"%1\",2]}").arg(escaped)},
        {"space everywhere", QStringLiteral(" \n[ ") +
                                 repeated(" { \"a\" : [ # , 2 ] } ", many / 3, "", "") +
                                 QStringLiteral(" ] \t")},
    };
    for (const auto &document : documents) {
        SCOPED_TRACE(document.name);
        const JsonParsePlan plan = JsonParsePlan::read(document.text, kNoLimit, {}, kSmallPieces);
        ASSERT_EQ(plan.outcome, JsonParsePlan::Outcome::Read) << plan.error.toStdString();
        EXPECT_TRUE(plan.parsesInPieces());
        AdapterContext js;
        int asked = 0;
        const QString built = js.written(
            JsonValueBuilder::build(js.context, document.text, plan, [&] { return ++asked > 0; }));
        const QString whole = js.written(js.context.parseJson(document.text));
        EXPECT_EQ(built.size(), whole.size());
        EXPECT_TRUE(built == whole);
        EXPECT_GE(asked, 2) << "asked only once the text was parsed";
    }
}

// Stop and the memory limit are asked between pieces, and the build ends as soon as they say so.
TEST(JsonValueBuilderTest, EndsWhenToldBetweenPieces)
{
    const QString text = repeated("#", int(kSmallPieces.values) * 10);
    const JsonParsePlan plan = JsonParsePlan::read(text, kNoLimit, {}, kSmallPieces);
    AdapterContext js;
    int asked = 0;
    const auto built = JsonValueBuilder::build(js.context, text, plan, [&] { return ++asked < 2; });
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().kind, JsonBuildFailure::Kind::Stopped);
    EXPECT_EQ(asked, 2);
}

// A hostile text costs the reading no more than its share of the limit: it stops once the
// estimate passes it, long before the end.
TEST(JsonParsePlanTest, StopsAtTheLimitOrAtStop)
{
    const QString text = QString(4 << 20, QLatin1Char('[')) + QString(4 << 20, QLatin1Char(']'));
    const std::size_t limit = std::size_t(16) << 20;
    const JsonParsePlan over = JsonParsePlan::read(text, limit);
    EXPECT_EQ(over.outcome, JsonParsePlan::Outcome::OverLimit);
    EXPECT_GT(over.memory, limit);
    EXPECT_LT(over.memory, limit + 1024);

    int asked = 0;
    const JsonParsePlan stopped = JsonParsePlan::read(text, kNoLimit, [&] { return ++asked == 2; });
    EXPECT_EQ(stopped.outcome, JsonParsePlan::Outcome::Stopped);
    EXPECT_EQ(asked, 2);
}

// A long selection is written in parts that Stop can come between, its large arrays and objects
// walked by the adapter and the rest written by JSON.stringify in runs; joined, the parts are
// what JSON.stringify writes for the whole. The parts are made small here, so every way of
// cutting is met in a few kilobytes.
TEST(JsonSelectionTextTest, PartsJoinToWhatJsonStringifyWrites)
{
    const QString selections[] = {
        "[1,\"two\",null,true,[],{}]",
        "[{\"a\":[1,2,{\"b\":\"c\\u00e9\\n\\ud800\"}],\"10\":1,\"2\":[3],\"__proto__\":{\"x\":[4]}}"
        ","
        "[[[[\"deep\"]]]],\"tail\"]",
        repeated("{\"id\":#,\"tags\":[\"a\",\"b\"],\"owner\":{\"login\":\"u#\"}}", 300),
        "[" + repeated("\"k#\":[#,{\"v\":\"#\"}]", 200, "{", "}") + "," +
            repeated("[#,[#,[#]]]", 100) + "]",
        "[\"" + QString(5000, QLatin1Char('x')) + "\",[\"" + QString(3000, QLatin1Char('y')) +
            "\",1]]",
    };
    for (const QString &selection : selections) {
        SCOPED_TRACE(selection.left(80).toStdString());
        AdapterContext js;
        ASSERT_TRUE(js.context.evaluate(QStringLiteral("jsonSelectionPart = 16;")).ok());
        const auto values = js.context.parseJson(selection);
        ASSERT_TRUE(values.ok());
        const double length = js.context.global(QStringLiteral("jsonSelectionLength"))
                                  .call({values.value(), js.context.makeNumber(1e12)})
                                  .value()
                                  .toNumber();
        const auto parts = js.context.global(QStringLiteral("jsonSelectionText"))
                               .call({values.value(), js.context.makeNumber(length)});
        ASSERT_TRUE(parts.ok());
        ASSERT_TRUE(parts->isArray()) << "written in parts";
        EXPECT_GT(parts->arrayLength(), 1u);
        QString joined;
        for (unsigned part = 0; part < parts->arrayLength(); ++part)
            joined += parts->at(part).toString();
        EXPECT_EQ(joined, js.written(values));
    }
}
