/*
 * Runs the GraphQL completion source against small schemas and hand-written completer scripts. A
 * source is created from schema text, either SDL or introspection JSON, which loads a script and
 * hands it the schema; completion requests then turn the caret into a line and column, call the
 * script and convert its JSON reply into entries. The default script is tested with real schemas,
 * while the stub scripts isolate what is sent, and what happens when a script is silent or never
 * ends. Creation can fail, so its result is checked before the source is used.
 */
#include "editor/GraphQLAutoCompleteDataSource.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

using Type = AutoCompleteEntryType;

// Small enough to list the expected completions by hand. The quoted lines are GraphQL
// descriptions, and the one on user comes back in the description of its entry.
const QString schema = QStringLiteral(R"(
type Query {
  "Find one user"
  user(id: ID!, name: String): User
  users: [User]
}
"A person"
type User { id: ID!, name: String, friends: [User] }
)");

// Keeps the order of the results, so comparing with a list also checks the ranking.
QStringList labels(const QList<AutoCompleteFilterResult> &results)
{
    QStringList list;
    for (const auto &result : results)
        list << result.entry.value;
    return list;
}

// A completer that answers with what it was asked: the text, line and column.
const QString echoScript = QStringLiteral(R"(
var module = {UlvoGQLCompleter: {new: function () { return {
  initWithSchemaString: function (schema, isSDL) {},
  completeAtLineAndColumn: function (text, line, column, callback) {
    callback(JSON.stringify([{label: JSON.stringify([text, line, column])}]));
  },
  getSchemaSDLString: function () { return undefined; }
}; }}};
)");

// Returns null after recording a failure, because the ASSERT macros cannot be used in a function
// that returns a value; callers therefore assert the pointer before they use it. The true passed
// to create marks the text as SDL.
std::shared_ptr<GraphQLAutoCompleteDataSource> make(const QString &text = schema)
{
    auto source = GraphQLAutoCompleteDataSource::create(text, true);
    EXPECT_TRUE(source.ok()) << qPrintable(source.error().message);
    return source.ok() ? source.value() : nullptr;
}

} // namespace

TEST(GraphQLAutoCompleteDataSource, CompletesTypesFieldsAndArguments)
{
    const auto source = make();
    ASSERT_TRUE(source);
    // Carets count from 0: 2 is before user, 7 is just inside the parenthesis, and 18 is right
    // after na.
    const QString query = QStringLiteral("{ user(id: 1) { na } }");
    struct Case
    {
        const char *name;
        qsizetype caret;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"root fields", 2, {"user", "users", "__typename", "__schema", "__type"}},
        {"arguments", 7, {"id", "name"}},
        {"fields of the user type", 18, {"name", "__typename", "id"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // allEntries keeps the completer's own order, which the expected lists follow. There is no
        // word to match against, so each entry scores 1.0.
        const auto results = source->allEntries({Type::graphQL}, query, CursorRange{c.caret, 0});
        EXPECT_EQ(labels(results), c.expected);
        for (const auto &result : results) {
            EXPECT_EQ(result.entry.type, Type::graphQL);
            EXPECT_FALSE(result.entry.isTemplateValue);
            EXPECT_EQ(result.score, 1.0);
        }
    }
    const auto root = source->allEntries({Type::graphQL}, query, CursorRange{2, 0});
    // The description is built from the field's type in bold, a colon and the text given in the
    // schema.
    EXPECT_EQ(root[0].entry.description, QStringLiteral("**User**: Find one user"));

    // Matched against a word: by score, not the completer's order.
    EXPECT_EQ(
        labels(source->filter(QStringLiteral("use"), {Type::graphQL}, query, CursorRange{2, 0})),
        (QStringList{"user", "users"}));
    // Inside a template variable only variables are asked for.
    EXPECT_TRUE(
        source->allEntries({Type::ulvoEnvironment, Type::ulvoVariable}, query, CursorRange{2, 0})
            .isEmpty());
    // An empty set of types asks for nothing, and without a query text there is nothing to
    // complete in.
    EXPECT_TRUE(source->filter(QStringLiteral("use"), {}, query, CursorRange{2, 0}).isEmpty());
    EXPECT_TRUE(source->allEntries({Type::graphQL}, std::nullopt, CursorRange{2, 0}).isEmpty());
}

TEST(GraphQLAutoCompleteDataSource, PrintedSchemaReadsBackTheSame)
{
    const auto source = make();
    ASSERT_TRUE(source);
    const std::optional<QString> sdl = source->schemaSDLString();
    ASSERT_TRUE(sdl);
    EXPECT_TRUE(sdl->contains(QStringLiteral("user(id: ID!, name: String): User")));
    // The printed text is compared with a second print rather than with the schema above, since
    // printing may lay the text out differently.
    const auto again = make(*sdl);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->schemaSDLString(), sdl);
}

TEST(GraphQLAutoCompleteDataSource, IntrospectionResultsAreRead)
{
    // The smallest introspection answer: a query type with one field.
    const QString json = QStringLiteral(R"({"data": {"__schema": {
      "queryType": {"name": "Query"}, "mutationType": null, "subscriptionType": null,
      "directives": [],
      "types": [{"kind": "OBJECT", "name": "Query", "interfaces": [], "fields": [
        {"name": "ping", "args": [], "type": {"kind": "SCALAR", "name": "String"}}]},
        {"kind": "SCALAR", "name": "String"}]}}})");
    // Here false marks the text as introspection JSON.
    const auto fromJson = GraphQLAutoCompleteDataSource::create(json, false);
    ASSERT_TRUE(fromJson.ok()) << qPrintable(fromJson.error().message);
    // The caret at 3 follows the p. value(0) yields an empty string for an empty list, so a lack
    // of results fails the comparison instead of reading out of range.
    EXPECT_EQ(labels(fromJson.value()->allEntries({Type::graphQL}, QStringLiteral("{ p }"),
                                                  CursorRange{3, 0}))
                  .value(0),
              QStringLiteral("ping"));
}

TEST(GraphQLAutoCompleteDataSource, BadSchemasAreReportedNotHung)
{
    // An unclosed type must come back as a failed result with a message; text that is not JSON
    // must fail as well.
    const auto broken = GraphQLAutoCompleteDataSource::create(QStringLiteral("type Query {"), true);
    ASSERT_FALSE(broken.ok());
    EXPECT_FALSE(broken.error().message.isEmpty());
    EXPECT_FALSE(GraphQLAutoCompleteDataSource::create(QStringLiteral("{not json"), false).ok());

    // create calls initWithSchemaString, so this loop would hold it for ever. The limit of 200 ms
    // given to create interrupts the script, and the terminated flag records that the error came
    // from being stopped.
    const QString endless = QStringLiteral(R"(
var module = {UlvoGQLCompleter: {new: function () { return {
  initWithSchemaString: function () { for (;;) {} }
}; }}};)");
    const auto stopped = GraphQLAutoCompleteDataSource::create(schema, true, endless,
                                                               std::chrono::milliseconds(200));
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.error().terminated);
}

TEST(GraphQLAutoCompleteDataSource, SendsLineAndColumnOfTheCaret)
{
    auto source = GraphQLAutoCompleteDataSource::create(schema, true, echoScript);
    ASSERT_TRUE(source.ok());
    struct Case
    {
        const char *name;
        QString text;
        qsizetype caret;
        QString expected;
    };
    const QList<Case> cases = {
        {"empty text is one space on line 0", "", 0, R"([" ",0,0])"},
        {"second line", "a\nbc", 4, R"(["a\nbc",1,2])"},
        {"empty last line", "a\n", 2, R"(["a\n",1,0])"},
        {"columns in UTF-16 units", "\U0001F600x", 3, "[\"\U0001F600x\",0,3]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto results =
            source.value()->allEntries({Type::graphQL}, c.text, CursorRange{c.caret, 0});
        EXPECT_EQ(labels(results), QStringList{c.expected});
    }
}

TEST(GraphQLAutoCompleteDataSource, ACompleterThatNeverAnswersGivesNothingAtOnce)
{
    // The callback is stored and not called, so no reply exists when completeAtLineAndColumn
    // returns; the source must then give an empty list without waiting. The script has no
    // getSchemaSDLString either, which gives nullopt.
    const QString silent = QStringLiteral(R"(
var module = {UlvoGQLCompleter: {new: function () { return {
  initWithSchemaString: function () {},
  completeAtLineAndColumn: function (text, line, column, callback) { this.later = callback; }
}; }}};)");
    auto source = GraphQLAutoCompleteDataSource::create(schema, true, silent);
    ASSERT_TRUE(source.ok());
    EXPECT_TRUE(source.value()
                    ->allEntries({Type::graphQL}, QStringLiteral("{ }"), CursorRange{2, 0})
                    .isEmpty());
    EXPECT_EQ(source.value()->schemaSDLString(), std::nullopt);
}

TEST(GraphQLAutoCompleteDataSource, RepliesBecomeEntries)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        QStringList descriptions;
    };
    // type is preferred to detail, and detail stands in when type is absent. Empty documentation
    // counts as none. One bad item empties the whole reply, so no partial list results.
    const QList<Case> cases = {
        {"label only", R"([{"label": "a"}])", {"**Unknown type**: No description"}},
        {"type before detail",
         R"([{"label": "a", "type": "T", "detail": "D"}])",
         {"**T**: No description"}},
        {"detail alone",
         R"([{"label": "a", "detail": "D", "documentation": "Doc"}])",
         {"**D**: Doc"}},
        {"empty documentation",
         R"([{"label": "a", "documentation": ""}])",
         {"**Unknown type**: No description"}},
        {"an item without label spoils the reply", R"([{"label": "a"}, {"type": "T"}])", {}},
        {"not an array", R"({"label": "a"})", {}},
        {"not JSON", "[", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList descriptions;
        for (const auto &result : GraphQLAutoCompleteDataSource::resultsFromReply(c.reply)) {
            descriptions << result.entry.description;
            EXPECT_EQ(result.entry.value, QStringLiteral("a"));
            EXPECT_EQ(result.entry.alias, std::nullopt);
            EXPECT_EQ(result.entry.nodeLabel, std::nullopt);
        }
        // The checks in the loop do not run for an empty result, so this comparison is what
        // catches missing or extra entries.
        EXPECT_EQ(descriptions, c.descriptions);
    }
}
