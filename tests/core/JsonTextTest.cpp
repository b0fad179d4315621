#include "base/JsonText.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>

using namespace ulvo;

namespace {

QByteArray nestedArrays(int depth, const QByteArray &after = {})
{
    return QByteArray(depth, '[') + QByteArray(depth, ']') + after;
}

QByteArray nestedObjects(int depth)
{
    return QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}');
}

} // namespace

// The parser reads what nlohmann's reads, and stops at a nesting no real document has: 50,000
// arrays followed by another member overflowed the stack while the tree was built.
TEST(JsonTextTest, ParsesAsNlohmannDoesUpToTheMaximumDepth)
{
    const struct
    {
        const char *name;
        QByteArray text;
        std::optional<JsonParseError> error;
    } cases[] = {
        {"members in order, duplicates, numbers and escapes",
         R"({"b":1,"a":[1.5,-0,1e300,18446744073709551615,"\u00e9\/"],"b":2,"n":null})",
         std::nullopt},
        {"a scalar", " true ", std::nullopt},
        {"arrays at the maximum depth", nestedArrays(kMaximumJsonDepth), std::nullopt},
        {"objects at the maximum depth", nestedObjects(kMaximumJsonDepth), std::nullopt},
        {"empty", "", JsonParseError::invalid},
        {"a second value", "[] []", JsonParseError::invalid},
        {"unclosed", nestedArrays(10).chopped(1), JsonParseError::invalid},
        {"a comment", "[1 /* x */]", JsonParseError::invalid},
        {"arrays one level deeper", nestedArrays(kMaximumJsonDepth + 1),
         JsonParseError::nestedTooDeeply},
        {"objects one level deeper", nestedObjects(kMaximumJsonDepth + 1),
         JsonParseError::nestedTooDeeply},
        {"50,000 arrays before another member", "{\"a\":" + nestedArrays(50000, ",\"b\":1}"),
         JsonParseError::nestedTooDeeply},
        {"too deep and unclosed", QByteArray(50000, '['), JsonParseError::nestedTooDeeply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseJsonText(c.text);
        EXPECT_EQ(parseJson(c.text).has_value(), !c.error);
        if (c.error) {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.value(), OrderedJson::parse(c.text.toStdString()));
    }
    EXPECT_EQ(nestedTooDeeplyReason(), "nested too deeply (more than 512 levels)");
}

// What the parser gives may be walked recursively on any thread: copied, compared, written and
// freed.
TEST(JsonTextTest, TheDeepestValueIsWalkedOnAnyThread)
{
    const QByteArray text = "{\"a\":" + nestedArrays(kMaximumJsonDepth - 1, ",\"b\":{}}");
    std::thread([&] {
        const auto parsed = parseJson(text);
        ASSERT_TRUE(parsed);
        const OrderedJson copy = *parsed;
        EXPECT_EQ(copy, *parsed);
        EXPECT_EQ(compactJson(copy), text);
        EXPECT_EQ(parseJson(prettyJson(copy)), copy);
        EXPECT_EQ(copy.dump().size(), std::size_t(text.size()));
    }).join();
}

// Values from outside are pretty-printed unless that would multiply their size (many elements
// deep inside a value indent every line by hundreds of spaces) or pass the caller's maximum, and
// refused when even their compact text would: that is measured before any text is built.
TEST(JsonTextTest, BoundedPrettyJsonChoosesItsLayoutAndRefusesPastItsMaximum)
{
    constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    const OrderedJson small = *parseJson(R"({"a":[1,{"b":null}],"c":"\/"})");
    const OrderedJson deepSmall = *parseJson(nestedArrays(300));
    const QByteArray wide =
        QByteArray(500, '[') + QByteArray("1,").repeated(5000) + "1" + QByteArray(500, ']');
    const OrderedJson deepWide = *parseJson(wide);
    ASSERT_GT(prettyJson(deepWide).size(), 64 * wide.size());
    // Every kind of text the writers escape or convert, so the measure and the text agree.
    const OrderedJson escapes =
        *parseJson(R"({"k\"ey":["\b\f\n\r\t\u0001\u001f/\\","é😀",)"
                   R"(0.1,1e300,-7,0,-9223372036854775808,18446744073709551615,true,false,)"
                   R"(null,{},[]]})");

    const struct
    {
        const char *name;
        const OrderedJson &value;
        qsizetype maximum;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"small", small, unlimited, prettyJson(small)},
        {"deep but within the allowance", deepSmall, unlimited, prettyJson(deepSmall)},
        {"many elements deep inside", deepWide, unlimited, wide},
        {"pretty at its maximum", small, prettyJson(small).size(), prettyJson(small)},
        {"compact when pretty passes the maximum", small, prettyJson(small).size() - 1,
         compactJson(small)},
        {"compact at its maximum", small, compactJson(small).size(), compactJson(small)},
        {"refused one byte short", small, compactJson(small).size() - 1, std::nullopt},
        {"escapes pretty at the maximum", escapes, prettyJson(escapes).size(), prettyJson(escapes)},
        {"escapes compact at the maximum", escapes, compactJson(escapes).size(),
         compactJson(escapes)},
        {"escapes refused one byte short", escapes, compactJson(escapes).size() - 1, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundedPrettyJson(c.value, c.maximum), c.expected);
    }

    // A refused value costs no text: 32 MiB refused at 1 MiB.
    const OrderedJson large = std::string(std::size_t(32) << 20, 'x');
    const qint64 before = test::memoryKiB("VmRSS");
    ASSERT_TRUE(test::resetPeakMemory());
    EXPECT_EQ(boundedPrettyJson(large, qsizetype(1) << 20), std::nullopt);
    EXPECT_LT(test::memoryKiB("VmHWM") - before, 4 * 1024);
}

// A selection of hundreds of megabytes was parsed into a tree of hundreds more, laid out, and the
// tree freed, with nothing of it stoppable. Laid out as it is parsed, the text comes out exactly
// as the tree would have written it, it is refused where the tree would have been, and Stop ends
// it within a few thousand values.
TEST(JsonTextTest, TextIsLaidOutAsItsParsedValueWouldBe)
{
    const QByteArray records =
        '[' + QByteArray("{\"a\":[1,\"x\\/y\",{}],\"b\":{\"c\":[]},\"d\":-0.0},").repeated(20000) +
        "{}]";
    const struct
    {
        const char *name;
        QByteArray text;
        qsizetype maximum;
    } texts[] = {
        {"scalars",
         "[null,true,false,0,-1,18446744073709551615,-9223372036854775808,1.5,1e300,"
         "2.5e-7,\"\",\"\\u0001\\n\\\"\u00e9\"]",
         1 << 20},
        {"empty containers", "{\"a\":{},\"b\":[],\"c\":[[],[{}]],\"\":{\"\":[]}}", 1 << 20},
        {"a scalar alone", "\"text\"", 1 << 20},
        {"records, pretty", records, qsizetype(1) << 30},
        {"records, compact when pretty would pass the maximum", records, 2 * records.size()},
        {"records past the maximum", records, records.size() / 2},
        {"the deepest nesting", nestedArrays(kMaximumJsonDepth), 1 << 20},
    };
    for (const auto &c : texts) {
        SCOPED_TRACE(c.name);
        const auto value = parseJsonText(c.text);
        ASSERT_TRUE(value.ok());
        const auto laidOut = boundedPrettyJsonText(c.text, c.maximum);
        ASSERT_TRUE(laidOut.ok());
        EXPECT_EQ(laidOut.value(), boundedPrettyJson(value.value(), c.maximum));
    }

    EXPECT_EQ(boundedPrettyJsonText(nestedArrays(kMaximumJsonDepth + 1), 1 << 20).error(),
              JsonParseError::nestedTooDeeply);
    EXPECT_EQ(boundedPrettyJsonText("[1,", 1 << 20).error(), JsonParseError::invalid);
    EXPECT_EQ(boundedPrettyJsonText("[\"\\ud800\"]", 1 << 20).error(), JsonParseError::invalid);

    int asked = 0;
    const auto stopped =
        boundedPrettyJsonText(records, qsizetype(1) << 30, [&asked] { return ++asked == 3; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), JsonParseError::stopped);
    EXPECT_EQ(asked, 3);
}

// The text is read as the parser reads it: values of every kind, written by nlohmann compact,
// indented and with every character past ASCII escaped (surrogate pairs included), come out as
// their parsed value would.
TEST(JsonTextTest, TextIsReadAsTheParserReadsIt)
{
    std::mt19937_64 random(20261218);
    const auto pick = [&random](int count) { return int(random() % std::uint64_t(count)); };
    const std::string characters[] = {"a",
                                      "/",
                                      "\"",
                                      "\\",
                                      "\n",
                                      "\t",
                                      std::string(1, '\x01'),
                                      "\x7f",
                                      "\xc3\xa9",
                                      "\xe2\x80\xa8",
                                      "\xf0\x9f\x98\x80",
                                      " "};
    std::function<OrderedJson(int)> make = [&](int depth) -> OrderedJson {
        switch (depth > 4 ? pick(4) : pick(6)) {
        case 0: {
            std::string text;
            for (int i = pick(6); i > 0; --i)
                text += characters[pick(int(std::size(characters)))];
            return text;
        }
        case 1:
            switch (pick(5)) {
            case 0:
                return std::int64_t(random()) >> pick(64);
            case 1:
                return std::uint64_t(random());
            case 2:
                return double(std::int64_t(random())) / double(1ULL << pick(64));
            case 3:
                return std::ldexp(double(random() % 1000), pick(200) - 100);
            default:
                return -0.0;
            }
        case 2:
            return pick(3) == 0 ? OrderedJson(nullptr) : OrderedJson(pick(2) == 0);
        case 3:
            return OrderedJson::array();
        case 4: {
            OrderedJson array = OrderedJson::array();
            for (int i = pick(5); i > 0; --i)
                array.push_back(make(depth + 1));
            return array;
        }
        default: {
            OrderedJson object = OrderedJson::object();
            for (int i = pick(5); i > 0; --i)
                object["k" + std::to_string(pick(1000)) + characters[pick(12)]] = make(depth + 1);
            return object;
        }
        }
    };
    for (int round = 0; round < 300; ++round) {
        const OrderedJson value = make(0);
        for (const std::string &text :
             {value.dump(), value.dump(2), value.dump(-1, ' ', true), value.dump(1, '\t', true)}) {
            SCOPED_TRACE(text);
            const auto laidOut = boundedPrettyJsonText(QByteArrayView(text), qsizetype(1) << 30);
            ASSERT_TRUE(laidOut.ok());
            EXPECT_EQ(laidOut.value(), boundedPrettyJson(value, qsizetype(1) << 30));
        }
    }
}
