#include "json-formatter/UlvoJSONFormatter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <thread>
#include <utility>

using namespace ulvo;

namespace {

QString formatted(const QString &text, JSONFormatterOptions options = {})
{
    const auto result = UlvoJSONFormatter(options).format(text);
    EXPECT_TRUE(result.ok()) << text.toStdString();
    return result.ok() ? result.value() : QString();
}

JSONFormatterError refusal(const QString &text)
{
    const auto result = UlvoJSONFormatter().format(text);
    EXPECT_FALSE(result.ok()) << text.toStdString() << " gave "
                              << (result.ok() ? result.value().toStdString() : "");
    return result.ok() ? JSONFormatterError{} : result.error();
}

} // namespace

TEST(UlvoJSONFormatterTest, Layout)
{
    EXPECT_EQ(formatted(R"({"a":1,"b":[1,2],"c":{}})"), "{\n"
                                                        "    \"a\": 1,\n"
                                                        "    \"b\": [\n"
                                                        "        1,\n"
                                                        "        2\n"
                                                        "    ],\n"
                                                        "    \"c\": {}\n"
                                                        "}");
    EXPECT_EQ(formatted(R"({"a":1,"b":[1,2],"c":{}})", {true, 4}),
              "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t1,\n\t\t2\n\t],\n\t\"c\": {}\n}");
    EXPECT_EQ(formatted(R"({"a":[1]})", {false, 2}), "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_EQ(formatted(R"({"a":[1]})", {false, 0}), "{\n\"a\": [\n1\n]\n}");
    EXPECT_EQ(formatted("[[1],[]]"), "[\n    [\n        1\n    ],\n    []\n]");
    EXPECT_EQ(formatted(R"({"a"})"), "{\n    \"a\": \n}");
    EXPECT_EQ(formatted(""), "");
    EXPECT_EQ(formatted(" \t\r\n"), "");
}

// Valid JSON comes back as the same value: checked with an independent parser.
TEST(UlvoJSONFormatterTest, ValidTextKeepsItsValue)
{
    const char *texts[] = {
        R"({"a":{"b":{"c":[1,[2,[3,{}]],[]]}}})",
        R"(["\"q\"", "back\\slash", "\u00e9\ud83d\ude00", "\/", "\b\f\n\r\t"])",
        R"([0, -0, 1.5, -2.25e-3, 1E+10, 123456789012345678901234567890])",
        R"([true, false, null])",
        R"({"": "", " ": [{}], "k": {"k": "k"}})",
        R"("just a string")",
        "42",
        "-1.5e3\n",
        "true",
        " null ",
        "  {\n  \"spaced\"\t:\r\n [ 1 ,2 ]\n}\n",
        R"({"dup": 1, "dup": 2})",
        "\"é ✓ 𝄞\"",
    };
    for (const char *text : texts) {
        const QString input = QString::fromUtf8(text);
        const QString output = formatted(input);
        EXPECT_EQ(nlohmann::ordered_json::parse(output.toStdString()),
                  nlohmann::ordered_json::parse(input.toStdString()))
            << text;
        // Formatting is stable.
        EXPECT_EQ(formatted(output), output) << text;
    }
}

TEST(UlvoJSONFormatterTest, LenientButLossless)
{
    // Written as they stand: numbers are checked for their shape only, commas before a closing
    // bracket are dropped, and a text that is one string needs nothing after it.
    EXPECT_EQ(formatted("[01, 1e5]"), "[\n    01,\n    1e5\n]");
    EXPECT_EQ(formatted("[1,]"), "[\n    1\n]");
    EXPECT_EQ(formatted(R"({"a":1,})"), "{\n    \"a\": 1\n}");
    EXPECT_EQ(formatted(R"("x")"), R"("x")");
}

TEST(UlvoJSONFormatterTest, RefusesWhatWouldLoseOrInventData)
{
    struct Case
    {
        const char *name;
        QString text;
        qsizetype location; // kNotFound: refused as a whole
        qsizetype length;
    };
    constexpr qsizetype none = JSONFormatterError::kNotFound;
    const std::vector<Case> cases{
        {"second top-level value", "1 2\n", 2, 1},
        {"second top-level object", "{} {}", 3, 1},
        {"misspelt literal", "[tru]", 1, 3},
        {"bare word", "[nulll]", 1, 5},
        {"two dots", "[1.2.3]", 1, 5},
        {"dash alone", "[-x]", 1, 2},
        {"missing comma in array", "[1 2]", 3, 1},
        {"missing comma between strings", R"(["a" "b"])", 6, 1},
        {"double comma", "[1,,2]", 3, 1},
        {"leading comma", "[,1]", 1, 1},
        {"lone comma", "[,]", 1, 1},
        {"comma at the top", "1,2", 1, 1},
        {"colon inside a primitive", "[1:2]", 1, 3},
        {"colon after a top-level string", R"("a": 1)", 3, 1},
        {"string after a key", R"({"a" "b"})", 6, 1},
        {"NUL after the value", QString::fromUtf8("{}\0x", 4), 2, 1},
        {"key with two string values", R"({"a":"b" "c"})", 2, 1},
        {"key with an object after its value", R"({"ab":1 {}})", 2, 2},
        // Refused as a whole, as the tokenizer always did.
        {"stray character", "[1] x", none, 0},
        {"bad escape", R"(["\x"])", none, 0},
        {"short unicode escape", R"(["\u12"])", none, 0},
        {"unterminated string", R"(["abc)", none, 0},
        {"unclosed array", "[1", none, 0},
        {"unclosed object", "{", none, 0},
        {"mismatched bracket", "[1}", none, 0},
        {"closing bracket first", "]", none, 0},
        {"primitive as key", "{1}", none, 0},
        {"object as key", "{{}}", none, 0},
        {"second primitive of a key", R"({"a":1 2})", none, 0},
        {"primitive after a key", R"({"a" 1})", none, 0},
        {"control byte in a primitive", "[1\x01]", none, 0},
        // Control characters belong in strings only escaped, from U+0001 to U+001F.
        {"raw U+0001 in a string", "[\"a\x01\"]", none, 0},
        {"raw tab in a string", "[\"tab\there\"]", none, 0},
        {"raw line feed in a key", "{\"a\nb\": 1}", none, 0},
        {"raw U+001F in a string", "[\"\x1f\"]", none, 0},
        {"unquoted key", "{a:1}", none, 0},
        {"single quotes", "['a']", none, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const JSONFormatterError error = refusal(c.text);
        EXPECT_EQ(error.kind, JSONFormatterError::Kind::InvalidJSON);
        EXPECT_EQ(error.location, c.location);
        EXPECT_EQ(error.length, c.length);
    }
}

TEST(UlvoJSONFormatterTest, ErrorLineAndByteOffsets)
{
    const QString text = QStringLiteral("{\n  \"é\": 1,\n  \"b\": [1 2]\n}");
    const auto result = UlvoJSONFormatter().format(text);
    ASSERT_FALSE(result.ok());
    const QByteArray utf8 = text.toUtf8();
    // Offsets count UTF-8 bytes: "é" takes two.
    EXPECT_EQ(result.error().location, utf8.indexOf("2]"));
    EXPECT_EQ(result.error().line(utf8), 3);
    EXPECT_EQ(JSONFormatterError{}.line(utf8), 0);
}

// UTF-16 in and out, UTF-8 in and out, and UTF-8 in with UTF-16 out give one text.
TEST(UlvoJSONFormatterTest, SameTextWhateverTheUnits)
{
    const char *texts[] = {
        R"({"a":[1,{"b":null}],"c":"plain"})",
        "{\"\xC3\xA9\":[\"\xE2\x9C\x93\", \"\xF0\x9D\x84\x9E\"], \"\xF0\x9F\x98\x80x\": true}",
        R"(["\u00e9\ud83d\ude00", "\/", "\b\f\n\r\t"])",
        " \t\r\n",
        "[1 2]",
        "{\"\xC3\xA9\": [1, 2 3]}",
    };
    const UlvoJSONFormatter formatter({true, 0});
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QByteArray utf8(text);
        const auto bytes = formatter.format(QByteArrayView(utf8));
        const auto fromString = formatter.format(QString::fromUtf8(utf8));
        const auto toString = formatter.formatToString(utf8);
        ASSERT_EQ(fromString.ok(), bytes.ok());
        ASSERT_EQ(toString.ok(), bytes.ok());
        if (bytes.ok()) {
            EXPECT_EQ(fromString.value(), QString::fromUtf8(bytes.value()));
            EXPECT_EQ(toString.value(), QString::fromUtf8(bytes.value()));
        } else {
            // Errors locate UTF-8 bytes whatever was read.
            EXPECT_EQ(fromString.error().location, bytes.error().location);
            EXPECT_EQ(toString.error().location, bytes.error().location);
        }
    }
}

TEST(UlvoJSONFormatterTest, StringsOfBytesMustBeUtf8)
{
    const char *texts[] = {
        "[\"caf\xE9\"]",          // Latin-1
        "[\"\x80\"]",             // a lone continuation byte
        "[\"\xC0\xAF\"]",         // overlong
        "[\"\xED\xA0\x80\"]",     // a surrogate
        "[\"\xF4\x90\x80\x80\"]", // past U+10FFFF
        "[\"\xE2\x9C\"]",         // cut short by the closing quote
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(UlvoJSONFormatter().format(QByteArrayView(text)).ok());
        const auto result = UlvoJSONFormatter().formatToString(QByteArrayView(text));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, JSONFormatterError::Kind::InvalidJSON);
        EXPECT_FALSE(result.error().hasLocation());
    }
}

TEST(UlvoJSONFormatterTest, LargeInput)
{
    // Far more tokens than any first guess of a buffer.
    QString wide = QStringLiteral("[");
    for (int i = 0; i < 5000; ++i)
        wide += QStringLiteral("{\"k%1\":[%1,\"v\"]},").arg(i);
    wide += QStringLiteral("null]");
    EXPECT_EQ(nlohmann::json::parse(formatted(wide).toStdString()),
              nlohmann::json::parse(wide.toStdString()));
}

// Each line is indented by its depth, so nested text grows with the square of its depth: 100 KB
// of nested arrays would take gigabytes. Valid text that deep, or growing that much, is refused
// before its output is allocated; what real documents do still formats. (The texts that are
// refused would take a few dozen megabytes at most, should the bounds ever be lost.)
TEST(UlvoJSONFormatterTest, RefusesUnboundedGrowth)
{
    const auto nested = [](int depth, const QString &inside = {}) {
        return QString(depth, QLatin1Char('[')) + inside + QString(depth, QLatin1Char(']'));
    };
    const QString leaves = QStringLiteral("1,").repeated(5000) + QLatin1Char('1');
    // A compact API answer of a megabyte: records with nested objects, arrays and short values.
    QString records = QStringLiteral("{\"items\":[");
    for (int i = 0; records.size() < (1 << 20); ++i)
        records += QStringLiteral("{\"id\":%1,\"tags\":[\"a\",\"b\"],\"geo\":{\"pt\":[[1,2],[3,"
                                  "4]]},\"ok\":true,\"n\":null},")
                       .arg(i);
    records += QStringLiteral("{}]}");

    using Kind = JSONFormatterError::Kind;
    const struct
    {
        const char *name;
        QString text;
        int spaceWidth;
        std::optional<Kind> refusal;
    } cases[] = {
        {"the deepest text formats", nested(UlvoJSONFormatter::kMaximumDepth), 4, std::nullopt},
        {"one level deeper", nested(UlvoJSONFormatter::kMaximumDepth + 1), 4, Kind::TooDeep},
        {"2,000 levels", nested(2000), 4, Kind::TooDeep},
        {"even without indentation", nested(50000), 0, Kind::TooDeep},
        {"many elements at a depth", nested(500, leaves), 4, Kind::TooLarge},
        {"small deep text grows within the allowance", nested(300), 10, std::nullopt},
        {"a real megabyte", records, 10, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UlvoJSONFormatter formatter({false, c.spaceWidth});
        const QByteArray utf8 = c.text.toUtf8();
        const auto fromString = formatter.format(c.text);
        const auto fromBytes = formatter.format(QByteArrayView(utf8));
        const auto toString = formatter.formatToString(QByteArrayView(utf8));
        if (c.refusal) {
            if (fromString.ok() || fromBytes.ok() || toString.ok()) {
                ADD_FAILURE() << "formatted";
                continue;
            }
            for (const auto *error : {&fromString.error(), &fromBytes.error(), &toString.error()})
                EXPECT_EQ(error->kind, *c.refusal);
            EXPECT_TRUE(fromString.error().reasonLeftUnformatted());
            continue;
        }
        if (!fromString.ok() || !fromBytes.ok() || !toString.ok()) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(nlohmann::json::parse(fromBytes.value().toStdString()),
                  nlohmann::json::parse(utf8.toStdString()));
        EXPECT_EQ(toString.value(), fromString.value());
    }
}

// Growth just under the bound still multiplies a body of many megabytes: past a ceiling no text is
// formatted, however little it grows, and counting stops there instead of reading on.
TEST(UlvoJSONFormatterTest, RefusesOutputPastItsCeiling)
{
    // Each "0," at a depth of 31 becomes a line of 127 units: 63.5 times, within the growth
    // allowed.
    const QString wide = QString(31, QLatin1Char('[')) + QStringLiteral("0,").repeated(999) +
                         QLatin1Char('0') + QString(31, QLatin1Char(']'));
    const auto formatted = UlvoJSONFormatter().format(wide);
    ASSERT_TRUE(formatted.ok());
    const qsizetype length = formatted.value().size();
    ASSERT_GT(length, 63 * wide.size());

    using Kind = JSONFormatterError::Kind;
    const struct
    {
        const char *name;
        QString text;
        qsizetype ceiling;
        std::optional<Kind> refusal;
    } cases[] = {
        {"output as long as the ceiling", wide, length, std::nullopt},
        {"one unit longer", wide, length - 1, Kind::TooLong},
        {"invalid at its end, the text is refused where the output passes the ceiling",
         wide + QLatin1Char('x'), length / 2, Kind::TooLong},
        {"invalid at its end, within the ceiling", wide + QLatin1Char('x'), length,
         Kind::InvalidJSON},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JSONFormatterOptions options;
        options.maximumOutputLength = c.ceiling;
        const UlvoJSONFormatter formatter(options);
        const QByteArray utf8 = c.text.toUtf8();
        const auto fromString = formatter.format(c.text);
        const auto fromBytes = formatter.format(QByteArrayView(utf8));
        const auto toString = formatter.formatToString(QByteArrayView(utf8));
        if (!c.refusal) {
            ASSERT_TRUE(fromString.ok() && fromBytes.ok() && toString.ok());
            EXPECT_EQ(fromString.value(), formatted.value());
            EXPECT_EQ(toString.value(), formatted.value());
            EXPECT_EQ(fromBytes.value(), formatted.value().toUtf8());
            continue;
        }
        ASSERT_FALSE(fromString.ok() || fromBytes.ok() || toString.ok());
        for (const auto *error : {&fromString.error(), &fromBytes.error(), &toString.error()})
            EXPECT_EQ(error->kind, *c.refusal);
        EXPECT_EQ(fromString.error().reasonLeftUnformatted().has_value(),
                  *c.refusal == Kind::TooLong);
    }
    EXPECT_EQ(JSONFormatterError{Kind::TooLong}.reasonLeftUnformatted(),
              "formatted, it would be longer than 250 million characters");
}

// An observer gets the first whole lines of a long UTF-16 formatting while it is written: the start
// of what the call returns, ending after the line break that reaches its units.
TEST(UlvoJSONFormatterTest, HeadObserverGetsTheFirstLinesOfALongFormatting)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        qsizetype units;
        // The expected head; empty: none is handed over.
        QString head;
    };
    const std::vector<Case> cases{
        {"lines reach the units", R"({"a":1,"b":[1,2]})", 10, "{\n    \"a\": 1,\n"},
        {"the units fall on a break", R"({"a":1,"b":[1,2]})", 14, "{\n    \"a\": 1,\n"},
        {"a long line is whole", R"(["abcdefghijklmnop",1])", 4, "[\n    \"abcdefghijklmnop\",\n"},
        {"output no longer than the units", R"({"a":1})", 14, {}},
        {"no break after the units", R"("a long string without breaks")", 4, {}},
        {"invalid text", R"({"a":1,"b":[1,2],)", 4, {}},
    };
    for (const Case &c : cases) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? " (UTF-8 in)" : " (UTF-16 in)"));
            std::optional<std::pair<QString, qsizetype>> head;
            JSONFormatterHeadObserver observer(c.units, [&](QString text, qsizetype total) {
                EXPECT_FALSE(head) << "handed over once";
                head.emplace(std::move(text), total);
            });
            const auto result = utf8 ? UlvoJSONFormatter().formatToString(c.text)
                                     : UlvoJSONFormatter().format(QString::fromUtf8(c.text));
            EXPECT_EQ(head.has_value(), !c.head.isEmpty());
            if (!head)
                continue;
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(head->first, c.head);
            EXPECT_EQ(head->second, result.value().size());
            EXPECT_TRUE(result.value().startsWith(head->first));
        }
    }
}

// The first valid formatting into UTF-16 spends an observer; refused text, UTF-8 output, other
// threads and an observer gone leave it alone.
TEST(UlvoJSONFormatterTest, HeadObserverIsSpentByTheFirstValidFormattingOfItsThread)
{
    const QString text = QStringLiteral("[1,2,3,4,5,6,7,8,9]");
    int calls = 0;
    {
        JSONFormatterHeadObserver observer(4, [&](QString, qsizetype) { ++calls; });
        EXPECT_FALSE(UlvoJSONFormatter().format(QStringLiteral("[1,,2]")).ok());
        EXPECT_TRUE(UlvoJSONFormatter().format(QByteArrayView(text.toUtf8())).ok());
        std::thread([&] { EXPECT_TRUE(UlvoJSONFormatter().format(text).ok()); }).join();
        EXPECT_EQ(calls, 0);
        {
            // Stands in for the outer one while it lives.
            int innerCalls = 0;
            JSONFormatterHeadObserver inner(4, [&](QString, qsizetype) { ++innerCalls; });
            EXPECT_TRUE(UlvoJSONFormatter().format(text).ok());
            EXPECT_EQ(innerCalls, 1);
        }
        EXPECT_TRUE(UlvoJSONFormatter().format(text).ok());
        EXPECT_TRUE(UlvoJSONFormatter().format(text).ok());
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(UlvoJSONFormatter().format(text).ok());
    EXPECT_EQ(calls, 1);
}
