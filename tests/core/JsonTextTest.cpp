#include "base/JsonText.h"

#include <gtest/gtest.h>

#include <optional>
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

// Values from outside are pretty-printed unless that would multiply their size: many elements
// deep inside a value indent every line by hundreds of spaces.
TEST(JsonTextTest, BoundedPrettyJsonFallsBackToCompactTextPastItsGrowth)
{
    const OrderedJson small = *parseJson(R"({"a":[1,{"b":null}],"c":"\/"})");
    EXPECT_EQ(boundedPrettyJson(small), prettyJson(small));
    const OrderedJson deepSmall = *parseJson(nestedArrays(300));
    EXPECT_EQ(boundedPrettyJson(deepSmall), prettyJson(deepSmall)) << "within the allowance";

    const QByteArray wide =
        QByteArray(500, '[') + QByteArray("1,").repeated(5000) + "1" + QByteArray(500, ']');
    const OrderedJson deepWide = *parseJson(wide);
    EXPECT_GT(prettyJson(deepWide).size(), 64 * wide.size());
    EXPECT_EQ(boundedPrettyJson(deepWide), wide);
}
