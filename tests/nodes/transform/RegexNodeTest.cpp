/*
 * Checks a node that searches a document with a regular expression and posts the matches as a JSON
 * array, with one inner array per match that holds the whole match and then its groups. RegexBench
 * posts one text, executes the node and parses what came out. The stop test instead starts a
 * ProjectRunner and stops it while the pattern is still being matched. The remaining tests cover
 * the choice of input, errors, stored records and the bound on how far matches may multiply the
 * text.
 */
#include "nodes/transform/RegexNode.h"
#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using RegexSettings = RegexPropertyWrapper;

// Owns a project with one node and one feed. The members initialize in declaration order and each
// uses those above it.
struct RegexBench
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<RegexNode> node = addNode<RegexNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));

    // Starts from default settings each time, so switches from an earlier call don't linger. The
    // map leads from option key to stored text, while setString takes the value first and the key
    // second.
    void setPattern(const QString &pattern, const QMap<QString, QString> &options = {})
    {
        RegexSettings settings;
        settings.regex.body = pattern;
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            settings.options->setString(it.value(), it.key());
        node->regexProperty()->setValue(settings);
    }
    // The groups of every match, as the posted JSON reads back.
    OrderedJson search(const QString &text)
    {
        // The node searches the first document at its input, so an older one left on the bus could
        // be searched in place of this text.
        project->messageBus().clear();
        feed->postDocument(*project, textDocument(text));
        const auto posted = postedDocument(node->execute(*project, nullptr));
        if (!posted)
            return "nothing posted";
        EXPECT_EQ(posted->data().language, DocumentLang::JSON);
        // Both fallback texts are JSON strings and not arrays, so they can't equal an expected
        // list of matches, not even the empty one.
        return parseJson(posted->data().body.toUtf8()).value_or("not JSON");
    }
};

// Starting from array() makes a list without matches come out as [], where a default-constructed
// value would be null.
OrderedJson matches(std::initializer_list<std::vector<std::string>> groups)
{
    OrderedJson json = OrderedJson::array();
    for (const auto &match : groups)
        json.push_back(match);
    return json;
}

} // namespace

// Without options, case is ignored, ^ matches after a line break and . crosses line breaks; both
// "0" and "true" switch the ignoring of case off. A group that took no part is dropped, which
// moves later groups forward: with "(a)(x)?(b)", b stands at index 2 for "ab" and at index 3 for
// "axb".
TEST(RegexNodeTest, MatchesAndGroupsWithTheStoredSwitches)
{
    const QString off = QStringLiteral("0");
    struct Case
    {
        const char *name;
        QString pattern;
        QMap<QString, QString> options;
        QString text;
        OrderedJson expected;
    };
    // Two cases depend on positions. Each emoji takes two UTF-16 units in a QString, so counting
    // characters instead would cut the match at the wrong place. The empty pattern matches "ab"
    // before a, before b and at the end, which gives three empty matches.
    const Case cases[] = {
        {"^ matches at every line", "^b", {}, "a\nb", matches({{"b"}})},
        {". crosses line breaks", "a.b", {}, "a\nb", matches({{"a\nb"}})},
        {"case ignored", "(a)(x)?", {}, "A-a", matches({{"A", "A"}, {"a", "a"}})},
        {"case kept", "A", {{RegexSettings::ignoreCaseKey, off}}, "a", matches({})},
        {"\"true\" is off", "A", {{RegexSettings::ignoreCaseKey, "true"}}, "a", matches({})},
        {"single-line anchors", "^b", {{RegexSettings::multilineKey, off}}, "a\nb", matches({})},
        {"non-participating group dropped",
         "(a)(x)?(b)",
         {},
         "ab axb",
         matches({{"ab", "a", "b"}, {"axb", "a", "x", "b"}})},
        {"emoji before the match", "b+", {}, QStringLiteral("😀😀bb"), matches({{"bb"}})},
        {"empty pattern", "", {}, "ab", matches({{""}, {""}, {""}})},
        {"slashes and quotes", "\\S+", {}, "a/\"b\"", matches({{"a/\"b\""}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RegexBench bench;
        bench.setPattern(c.pattern, c.options);
        EXPECT_EQ(bench.search(c.text), c.expected);
    }
}

// Compares the posted text itself, because parsing it, as the other tests do, hides the
// indentation and the difference between / and its escaped form.
TEST(RegexNodeTest, OutputIsPrettyJsonWithEscapedSlashes)
{
    RegexBench bench;
    bench.setPattern("a/b");
    bench.feed->postDocument(*bench.project, textDocument("a/b"));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "[\n  [\n    \"a\\/b\"\n  ]\n]");
}

TEST(RegexNodeTest, InputsAndFailures)
{
    RegexBench bench;
    bench.setPattern("x");
    EXPECT_TRUE(bench.node->execute(*bench.project, nullptr).messages.isEmpty())
        << "nothing at the input, nothing posted";

    // Two feeds share one input port. Searching "xx" would give two matches and searching both
    // texts three, so a single match shows which document was read.
    auto second = feedInto(*bench.project, bench.node->ports().at(0));
    bench.feed->postDocument(*bench.project, textDocument("x"));
    second->postDocument(*bench.project, textDocument("xx"));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(parseJson(posted->data().body.toUtf8()), matches({{"x"}}))
        << "only the first document is searched";

    // The documents posted above are still on the bus, so the run has input and gets as far as the
    // pattern, which is an unclosed group.
    bench.setPattern("(");
    try {
        bench.node->execute(*bench.project, nullptr);
        FAIL() << "expected a NodeError";
    } catch (const NodeError &error) {
        EXPECT_TRUE(error.message.startsWith("Invalid regex: ")) << error.message.toStdString();
        EXPECT_EQ(error.level, ErrorLevel::Warning);
    }

    // The first record is complete and is taken over. The second has readable options but no
    // pattern and is refused, so the pattern from the first must still be there.
    RegexSettings stored;
    stored.regex.body = QStringLiteral("\\d+");
    RegexNodeProperty property;
    property.setEncodedValue(*propertyjson::encode(stored));
    EXPECT_EQ(property.value().regex.body, "\\d+");
    property.setEncodedValue(
        QStringLiteral(R"({"options":{"holder":{},"flags":{},"storeEncrypted":true}})"));
    EXPECT_EQ(property.value().regex.body, "\\d+") << "a record without a pattern is not read";
}

// The nested repetition can split the 64 letters in exponentially many ways, and the final "!"
// makes each of them fail, so the match has no practical end. Stop has to break into the match
// itself, not wait for it to finish.
TEST(RegexNodeTest, StopEndsACatastrophicPattern)
{
    auto project = std::make_shared<Project>();
    auto node = addNode<RegexNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    RegexSettings settings;
    settings.regex.body = QStringLiteral("(a+)+$");
    node->regexProperty()->setValue(settings);
    // Given to the feed for use during the run, since here the runner executes the nodes and not
    // the test.
    feed->runPayloads.append(std::make_shared<DocumentPayload>(
        textDocument(QString(64, QLatin1Char('a')) + QLatin1Char('!'))));

    auto delegate = std::make_shared<RecordingDelegate>();
    auto runner = std::make_shared<ProjectRunner>(project, delegate);
    ASSERT_TRUE(runner->start());
    // Stop once the pattern is running; Stop may arrive before the engine first polls, so it is
    // repeated until the run has ended.
    while (runner->currentNode() != node && runner->isRunning())
        std::this_thread::yield();
    while (runner->isRunning()) {
        runner->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runner->wait();
    // However often stop was called, it is reported once.
    EXPECT_EQ(delegate->issues, QStringList{"Stopped by user"});
    EXPECT_EQ(delegate->levels, QList<ErrorLevel>{ErrorLevel::Stop});
}

// Captures can each hold the rest of the text: "(?=(.*))" matches at every position, so 20,000
// characters gave 200 million. Matches past the bound fail the run, saying so, before their text
// is built; what real patterns find passes, even one match per character of a large text.
TEST(RegexNodeTest, MatchesThatMultiplyTheTextAreRefused)
{
    // Ordinary text of about a million characters. Whole pieces are appended until the length
    // reaches 1 << 20, so it may end slightly above that.
    QString words;
    for (int i = 0; words.size() < (1 << 20); ++i)
        words += QStringLiteral("word%1 = value-%1; ").arg(i);
    // What counts is how much text the matches would write, not how many there are. The pattern
    // "." gives 100,000 matches on the last text, but together they hold it just once, so they
    // pass.
    const struct
    {
        const char *name;
        QString pattern;
        QString text;
        bool refused;
    } cases[] = {
        {"a lookahead capture of the rest", "(?=(.*))", QString(20000, QLatin1Char('a')), true},
        {"nested captures of the rest", "(?=((((((((((.*)))))))))))",
         QString(20000, QLatin1Char('a')), true},
        // Eleven copies of the text, each character escaped in six: 66 times the text as JSON.
        {"captures of control characters", "((((((((((.*))))))))))", QString(65536, QChar(1)),
         true},
        {"pairs in 1 MiB of text", "(\\w+) = ([\\w-]+)", words, false},
        {"every character of 100,000", ".", QString(100000, QLatin1Char('a')), false},
    };
    // Anchored at both ends, so the whole message is fixed apart from the factor, which is
    // captured for the check below.
    const QRegularExpression refusal(
        QStringLiteral("^The matches were not written out: they would be at least (\\d+) times "
                       "the size of the text\\.$"));
    // One bench serves all cases: the last two must succeed on a node whose three earlier runs
    // were refused, so a refusal may leave nothing behind.
    RegexBench bench;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bench.setPattern(c.pattern);
        bench.project->messageBus().clear();
        bench.feed->postDocument(*bench.project, textDocument(c.text));
        // Made inside the loop, so that it spans one case, both the run and the parsing of its
        // result.
        const MemoryCeiling ceiling(qint64(1) << 20);
        try {
            const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
            // Reached when the run returned, so a case that should have been refused fails here.
            // The first check in the catch block covers the opposite mistake.
            EXPECT_FALSE(c.refused);
            ASSERT_TRUE(posted);
            const auto matches = parseJson(posted->data().body.toUtf8());
            EXPECT_TRUE(matches && matches->is_array() && !matches->empty());
        } catch (const NodeError &error) {
            EXPECT_TRUE(c.refused) << error.message.toStdString();
            EXPECT_EQ(error.level, ErrorLevel::Warning);
            const QRegularExpressionMatch match = refusal.match(error.message);
            ASSERT_TRUE(match.hasMatch()) << error.message.toStdString();
            // Measured up to the bound: 32 times the text.
            EXPECT_GE(match.captured(1).toInt(), 32);
        }
    }
}
