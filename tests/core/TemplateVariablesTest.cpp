/*
 * Checks how {{path}} tokens in a text are found, looked up in a tree of ManifestEntry and
 * replaced, and how that tree is built from JSON and turned back. The tokenizer supplies ranges
 * and paths, the lookup walks the tree one key at a time, and the entry it finds is written as
 * text in place of the token. BoundedSubstitution does the same under a size limit that spans
 * several texts. Most of the substitution tests share the tree made by runContext.
 */
#include "records/ContextVariableProcessor.h"
#include "records/VariableTokenizer.h"

#include <gtest/gtest.h>

using namespace ulvo;
using UlvoCtx::LeafType;
using UlvoCtx::ManifestEntry;

namespace {

// Builds the tree of a JSON text and marks its top as root, since process leaves a JSON object
// with the type object. The text must be valid JSON because the parse result is dereferenced
// unchecked. EXPECT is used because ASSERT cannot stand in a function that returns a value.
ManifestEntry fromJson(const QByteArray &text)
{
    ManifestEntry root;
    EXPECT_TRUE(JSONToManifest::process(*parseJson(text), root).ok());
    root.type = LeafType::root;
    return root;
}

// The context of a run: a node entry (case-insensitive, as the context builder makes them) with
// a port entry and a document, plus "env".
ManifestEntry runContext()
{
    ManifestEntry context;
    ManifestEntry node;
    node.type = LeafType::object;
    node.key = QStringLiteral("a1b2c3");
    node.caseSensitive = false;
    ManifestEntry port;
    port.type = LeafType::object;
    port.key = QStringLiteral("Collection");
    port.caseSensitive = false;
    port.children.push_back(
        ManifestEntry::stringLeaf(QStringLiteral("secret-token"), QStringLiteral("Key")));
    // push_back stores a copy, so the port has to be complete before the node takes it, and the
    // node before the context does. A later change to either would not reach the tree.
    node.children.push_back(port);
    context.children.push_back(node);

    ManifestEntry data = fromJson(R"({"items":[{"name":"first"},{"name":"second"}],
        "n":3.0, "f":3.25, "big":1e19, "tiny":0.00001, "neg":-7, "nothing":null, "yes":true,
        "url":"http://x/y", "emoji":"😀", "self":"{{b}}", " a ":"spaced", "a":"plain", "b":"bee"})");
    // The children are added one by one to the top level, so a token can say {{a}} with no node or
    // port in front.
    for (auto &child : data.children)
        context.children.push_back(child);
    // JSON text always gives a boolean its value, so the entry without one is made by hand.
    ManifestEntry boolWithoutValue;
    boolWithoutValue.type = LeafType::boolean;
    boolWithoutValue.key = QStringLiteral("flag");
    context.children.push_back(boolWithoutValue);
    return context;
}

} // namespace

TEST(VariableTokenizerTest, FindsTokensWithTheirPathsAndUtf16Ranges)
{
    struct Case
    {
        const char *name;
        QString text;
        // A range is a start and a length and includes the braces: in "{{a}}{{b}}" the second
        // token is {5, 5}.
        QList<Ulvo::Variable> tokens;
    };
    // One blank is dropped at each end of the path and any further one belongs to it. "{{  a  }}"
    // is 9 units long and gives the path " a ", while "{{ }}" gives an empty path.
    const Case cases[] = {
        {"plain", "{{a.b}}", {{{0, 7}, "a.b"}}},
        {"oneBlankEachSide", "{{ a.b }}", {{{0, 9}, "a.b"}}},
        {"trailingBlank", "{{a.b }}", {{{0, 8}, "a.b"}}},
        {"twoBlanksKeepOne", "{{  a  }}", {{{0, 9}, " a "}}},
        {"tabAndNewlineAreBlanks", "{{\ta\n}}", {{{0, 7}, "a"}}},
        {"empty", "{{}}", {{{0, 4}, ""}}},
        {"onlyOneBlank", "{{ }}", {{{0, 5}, ""}}},
        {"extraClosingBraceStaysText", "{{a}}}", {{{0, 5}, "a"}}},
        {"extraOpeningBraceJoinsPath", "{{{a}}", {{{0, 6}, "{a"}}},
        {"singleClosingBraceInsideIsNoToken", "{{a}b}}", {}},
        {"unclosed", "x {{a", {}},
        {"adjacentTokens", "{{a}}{{b}}", {{{0, 5}, "a"}, {{5, 5}, "b"}}},
        {"pathWithDotsBracketsAndSpaces",
         "{{items[0].first name}}",
         {{{0, 23}, "items[0].first name"}}},
        {"lineBreakInsidePath", "{{a\nb}}", {{{0, 7}, "a\nb"}}},
        // Positions count UTF-16 code units: the emoji before the token is two of them.
        {"emojiBeforeToken", QStringLiteral("😀 {{a}}"), {{{3, 5}, "a"}}},
        {"emojiInPath",
         QStringLiteral("{{😀}}x{{b}}"),
         {{{0, 6}, QStringLiteral("😀")}, {{7, 5}, "b"}}},
        {"noBraces", "plain text", {}},
        {"loneBraceThenToken", "a}b {{c}}", {{{4, 5}, "c"}}},
    };
    const Ulvo::VariableTokenizer tokenizer;
    for (const Case &c : cases)
        EXPECT_EQ(tokenizer.tokens(c.text), c.tokens) << c.name;
}

// A token is replaced when its path leads to an entry that converts to text. Otherwise it stays
// exactly as written, inner blanks included. Keys of the node and the port ignore case, but the
// keys below them do not.
TEST(ContextVariableProcessorTest, SubstitutesResolvableTokensAndKeepsTheRest)
{
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
    };
    // 3.0 is written as "3", but 1e19 is above the largest 64-bit integer, about 9.22e18, and
    // keeps the exponent form. The value of "self" is itself a token: it is inserted as "{{b}}"
    // and left alone, while the real {{b}} after it becomes "bee".
    const Case cases[] = {
        {"blanksAroundPath", "{{ a }}|{{a }}|{{ a}}", "plain|plain|plain"},
        {"twoBlanksLookUpSpacedKey", "{{  a  }}", "spaced"},
        {"missingPathStaysAsWritten", "x {{ nope.here }} {{a}}", "x {{ nope.here }} plain"},
        {"arrayIndexAfterName", "{{items[1].name}}", "second"},
        {"dotBeforeIndexIsEmptyComponent", "{{items.[0].name}}", "{{items.[0].name}}"},
        {"nodeAndPortIgnoreCase", "{{A1B2C3.collection.Key}}", "secret-token"},
        {"elementKeyKeepsCase", "{{a1b2c3.Collection.key}}", "{{a1b2c3.Collection.key}}"},
        {"wholeNumber", "{{n}}", "3"},
        {"fraction", "{{f}}", "3.25"},
        {"wholeBeyondInt64", "{{big}}", "1e+19"},
        {"tinyFraction", "{{tiny}}", "1e-05"},
        {"negative", "{{neg}}", "-7"},
        {"nullIsEmpty", "[{{nothing}}]", "[]"},
        {"boolTrue", "{{yes}}", "true"},
        {"boolWithoutValueIsFalse", "{{flag}}", "false"},
        {"stringKeepsSlashes", "{{url}}", "http://x/y"},
        {"emojiValueAndPrefix", QStringLiteral("😀{{emoji}}{{a}}"), QStringLiteral("😀😀plain")},
        {"insertedTextIsNotRescanned", "{{self}}{{b}}", "{{b}}bee"},
        {"longerReplacementsKeepEarlierRanges", "{{b}}-{{a}}", "bee-plain"},
        {"arrayAsPrettyJson", "{{items[0]}}", "{\n  \"name\" : \"first\"\n}"},
        {"noTokens", "nothing {here}", "nothing {here}"},
        {"emptyPathStays", "{{}}", "{{}}"},
    };
    const ManifestEntry context = runContext();
    for (const Case &c : cases)
        EXPECT_EQ(ContextVariableProcessor::substitute(c.text, context), c.expected) << c.name;
}

TEST(ContextVariableProcessorTest, ContainersInsertPrettyJson)
{
    const ManifestEntry context = runContext();
    EXPECT_EQ(ContextVariableProcessor::substitute(QStringLiteral("{{a1b2c3}}"), context),
              QStringLiteral("{\n  \"Collection\" : {\n    \"Key\" : \"secret-token\"\n  }\n}"));
    EXPECT_EQ(ContextVariableProcessor::substitute(QStringLiteral("{{items}}"), context),
              QStringLiteral("[\n  {\n    \"name\" : \"first\"\n  },\n  {\n    \"name\" : "
                             "\"second\"\n  }\n]"));
    // A root converts to nothing, so a token naming one stays.
    EXPECT_EQ(ContextVariableProcessor::stringValue(context), std::nullopt);

    // Many elements 500 deep insert compact JSON: pretty-printed, each of their lines would be
    // indented by a thousand spaces.
    const QByteArray wide =
        QByteArray(500, '[') + QByteArray("1,").repeated(5000) + "1" + QByteArray(500, ']');
    // The compact text has 500 + 10000 + 1 + 500 = 11001 characters. Pretty-printed, 5001 lines
    // with 1000 spaces each would take over five million.
    EXPECT_EQ(ContextVariableProcessor::substitute(QStringLiteral("{{w}}"),
                                                   fromJson("{\"w\":" + wide + "}")),
              QString::fromLatin1(wide));
}

// Filling within a bound, with a small one (allowance 256, growth 4, ceiling 1024): the length
// of everything filled by one object counts, containers are refused before their text is built,
// and the reason says how far past its sources the text would go.
TEST(ContextVariableProcessorTest, BoundedSubstitutionCountsEverythingItFills)
{
    const GrowthBound bound{256, 4, 1024};
    // 87 units of keys and values: the two texts of 40 characters take 42 as JSON.
    const ManifestEntry context = fromJson("{\"s\":\"" + QByteArray(40, 's') +
                                           "\",\"o\":{\"a\":\"" + QByteArray(40, 'a') + "\"}}");
    // Each {{s}} is 5 units and fills to 40. With 17 of them the sources are 85 + 87 = 172, the
    // limit is 4 times that, 688, and the text of 680 fits. With 18 the limit is 4 * 177 = 708 and
    // the text of 720 does not.
    const QString s = QStringLiteral("{{s}}");
    // The object fills to 54 units as pretty JSON. Ten make 540 against a limit of 4 * 137 = 548,
    // and eleven make 594 against 4 * 142 = 568.
    const QString o = QStringLiteral("{{o}}");
    const QString pastGrowth = QStringLiteral(
        "Variables were not filled in: the document would be at least 4 times the size of its "
        "text and the values it can use.");
    const struct
    {
        const char *name;
        QStringList texts;
        // In the last case four times the sources would be 4 * 747 = 2988, so the ceiling of 1024
        // decides. The text would be 480 + 600 = 1080, less than twice its sources, and the reason
        // therefore names no factor.
        std::optional<QString> reason;
    } cases[] = {
        {"up to the growth", {s.repeated(17)}, std::nullopt},
        {"past the growth", {s.repeated(18)}, pastGrowth},
        {"past it over several texts", {s.repeated(6), s.repeated(6), s.repeated(6)}, pastGrowth},
        {"containers up to the growth", {o.repeated(10)}, std::nullopt},
        {"containers past it", {o.repeated(11)}, pastGrowth},
        {"past the ceiling, less than twice the sources",
         {s.repeated(12) + QString(600, 'x')},
         "Variables were not filled in: the document would be larger than its text and the "
         "values it can use."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The limit depends on the length of all the texts together, so it has to be known before
        // the first one is filled. Three texts with 6 tokens each are refused just like one with
        // 18.
        qsizetype length = 0;
        for (const QString &text : c.texts)
            length += text.size();
        BoundedSubstitution filling(context, length, bound);
        std::optional<QString> reason;
        for (const QString &text : c.texts) {
            auto filled = filling.substitute(text);
            if (!filled) {
                reason = filled.error().reason(QStringLiteral("the document"));
                break;
            }
            // The bound decides whether a text is filled, not how: an accepted text must equal the
            // unbounded result.
            EXPECT_EQ(filled.value(), ContextVariableProcessor::substitute(text, context));
        }
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ContextVariableProcessorTest, LookupTakesTheFirstMatchWithoutBacktracking)
{
    ManifestEntry context = fromJson(R"({"k":{"x":1}})");
    ManifestEntry later = fromJson(R"({"k":{"y":2}})");
    // The context now has two entries with the key "k". The lookup settles on the first and does
    // not return for the second, so "k.y" is not found although it exists there.
    context.children.push_back(later.children.front());
    ASSERT_NE(ContextVariableProcessor::lookup(QStringLiteral("k.x"), context), nullptr);
    EXPECT_EQ(ContextVariableProcessor::lookup(QStringLiteral("k.y"), context), nullptr);
    // The context's own key is never compared.
    context.key = QStringLiteral("k");
    EXPECT_EQ(ContextVariableProcessor::lookup(QStringLiteral("k.k.x"), context), nullptr);
}

TEST(ContextManifestTest, BuildsTreeFromJsonAndFlattensAndConvertsBack)
{
    const ManifestEntry root = fromJson(R"({"a":{"b":[1,true,null,"x"]}})");
    ASSERT_EQ(root.children.size(), 1u);
    const ManifestEntry &a = root.children[0];
    EXPECT_EQ(a.type, LeafType::object);
    EXPECT_TRUE(a.caseSensitive);
    const ManifestEntry &b = a.children.at(0);
    EXPECT_EQ(b.type, LeafType::array);
    ASSERT_EQ(b.children.size(), 4u);
    // The key of an array element carries its own brackets, and a path appends it without a dot,
    // as in "a.b[0]" below.
    EXPECT_EQ(b.children[0].key, QStringLiteral("[0]"));
    EXPECT_EQ(b.children[0].type, LeafType::number);
    // A leaf keeps its value as JSON bytes, so the string further down still has its quotes. Null
    // has no value at all.
    EXPECT_EQ(b.children[0].value, QByteArray("1"));
    EXPECT_EQ(b.children[1].type, LeafType::boolean);
    EXPECT_EQ(b.children[1].value, QByteArray("true"));
    EXPECT_EQ(b.children[2].type, LeafType::null);
    EXPECT_EQ(b.children[2].value, std::nullopt);
    EXPECT_EQ(b.children[3].type, LeafType::string);
    EXPECT_EQ(b.children[3].value, QByteArray("\"x\""));

    QList<std::optional<QString>> descriptions;
    // Paths are listed for leaves, with the given prefix in front. The second argument receives
    // one description for each path, and these entries have none.
    EXPECT_EQ(root.paths(QStringLiteral("k3x9qa.Document"), descriptions),
              QStringList({"k3x9qa.Document.a.b[0]", "k3x9qa.Document.a.b[1]",
                           "k3x9qa.Document.a.b[2]", "k3x9qa.Document.a.b[3]"}));
    EXPECT_EQ(descriptions, QList<std::optional<QString>>(4, std::nullopt));

    EXPECT_EQ(a.jsonObject(), OrderedJson::parse(R"({"b":[1.0,true,null,"x"]})"));
    EXPECT_EQ(root.jsonObject(), std::nullopt);
}

TEST(ContextManifestTest, EdgeShapes)
{
    // A later sibling with the same key wins; one that converts to nothing removes the key.
    ManifestEntry object;
    object.type = LeafType::object;
    object.children.push_back(ManifestEntry::stringLeaf(QStringLiteral("1"), QStringLiteral("k")));
    object.children.push_back(ManifestEntry::stringLeaf(QStringLiteral("2"), QStringLiteral("k")));
    EXPECT_EQ(object.jsonObject(), OrderedJson::parse(R"({"k":"2"})"));
    ManifestEntry empty;
    // In an object a null entry removes its key, while the array in the test above keeps null as
    // an element.
    empty.type = LeafType::null;
    empty.key = QStringLiteral("k");
    object.children.push_back(empty);
    EXPECT_EQ(object.jsonObject(), OrderedJson::object());

    const ManifestEntry falseLeaf = fromJson(R"({"f":false})").children.at(0);
    EXPECT_EQ(falseLeaf.type, LeafType::boolean);
    // False has to come back as a real value and must not be taken for an entry that converts to
    // nothing.
    EXPECT_EQ(falseLeaf.jsonObject(), OrderedJson(false));

    ManifestEntry emptyObject;
    ASSERT_TRUE(JSONToManifest::process(OrderedJson::object(), emptyObject).ok());
    EXPECT_EQ(emptyObject.type, LeafType::object);
    QList<std::optional<QString>> descriptions;
    // An object without children has no leaves and so no paths, yet it still converts to an empty
    // JSON object.
    EXPECT_TRUE(emptyObject.paths(std::nullopt, descriptions).isEmpty());
    EXPECT_EQ(emptyObject.jsonObject(), OrderedJson::object());

    // A number that is not finite cannot be encoded and stops the build.
    ManifestEntry bad;
    // JSON text has no way to write NaN, so the value is put into the parsed form directly.
    OrderedJson withNan = OrderedJson::object();
    withNan["n"] = std::nan("");
    EXPECT_FALSE(JSONToManifest::process(withNan, bad).ok());
}
