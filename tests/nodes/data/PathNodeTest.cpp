#include "nodes/data/PathNode.h"
#include "../NodeTestSupport.h"
#include "nodes/data/UlvoJsonPath.h"
#include "nodes/data/UlvoXPath.h"
#include "records/CollectionPayload.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace ulvo;
using namespace ulvo::test;

namespace {

struct PathBench
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<PathNode> node = addNode<PathNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));

    // The posted body, or the thrown error's text.
    QString run(PathType type, const QString &query, const Document &input)
    {
        PathNodePropertyWrapper settings;
        settings.type = type;
        settings.path.body = query;
        node->pathProperty()->setValue(settings);
        project->messageBus().clear();
        feed->postDocument(*project, input);
        try {
            const auto posted = postedDocument(node->execute(*project, nullptr));
            if (!posted)
                return QStringLiteral("nothing posted");
            EXPECT_EQ(posted->data().language, DocumentLang::JSON);
            return posted->data().body;
        } catch (const NodeError &error) {
            return error.message;
        }
    }
};

// The Path node in a run of its own on the runner's thread, which polls for Stop as the
// application's runs do.
struct PathRun
{
    std::optional<QString> posted;
    QStringList issues;
    QList<ErrorLevel> levels;
};

class StoppingDelegate : public RecordingDelegate
{
public:
    void nodeWillRun(const std::shared_ptr<Node> &node, Project &project) override
    {
        RecordingDelegate::nodeWillRun(node, project);
        if (auto stopping = runner.lock(); stopping && node->nodeType() == NodeType::Path)
            stopping->stop();
    }
    std::weak_ptr<ProjectRunner> runner;
};

PathRun runPath(const QString &query, const QString &json, bool stop = false)
{
    auto project = std::make_shared<Project>();
    const auto node = addNode<PathNode>(*project);
    const auto feed = feedInto(*project, node->ports().at(0));
    feed->runPayloads = {std::make_shared<DocumentPayload>(textDocument(json, DocumentLang::JSON))};
    PathNodePropertyWrapper settings;
    settings.path.body = query;
    node->pathProperty()->setValue(settings);

    const auto delegate = std::make_shared<StoppingDelegate>();
    const auto runner = std::make_shared<ProjectRunner>(project, delegate);
    if (stop)
        delegate->runner = runner;
    EXPECT_TRUE(runner->start());
    runner->wait();

    PathRun run{std::nullopt, delegate->issues, delegate->levels};
    for (const Message &message : project->messages(*node, PortDirection::output)) {
        if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(message.payload))
            run.posted = document->data().body;
    }
    return run;
}

const char *store = R"({"store": {
  "book": [
    {"category": "reference", "author": "Nigel Rees", "title": "Sayings of the Century",
     "price": 8.95},
    {"category": "fiction", "author": "Evelyn Waugh", "title": "Sword of Honour",
     "price": 12.99},
    {"category": "fiction", "author": "Herman Melville", "title": "Moby Dick",
     "isbn": "0-553-21311-3", "price": 8.99},
    {"category": "fiction", "author": "J. R. R. Tolkien", "title": "The Lord of the Rings",
     "isbn": "0-395-19395-8", "price": 22.99}
  ],
  "bicycle": {"color": "red", "price": 19.95}
}})";

// The values a query selects, or why it gave none.
OrderedJson selected(const QString &query, const QString &json = QString::fromUtf8(store))
{
    const auto result = UlvoJsonPath::evaluateJSONPath(query, json);
    if (!result)
        return result.error().reason().toStdString();
    return parseJson(result.value().toUtf8()).value_or("not JSON");
}

OrderedJson titles(std::initializer_list<const char *> names)
{
    OrderedJson list = OrderedJson::array();
    for (const char *name : names)
        list.push_back(name);
    return list;
}

} // namespace

TEST(PathNodeTest, JsonPathOverTheStoreExamples)
{
    const auto authors =
        titles({"Nigel Rees", "Evelyn Waugh", "Herman Melville", "J. R. R. Tolkien"});
    EXPECT_EQ(selected("$.store.book[*].author"), authors);
    EXPECT_EQ(selected("$..author"), authors);
    EXPECT_EQ(selected("$.store..price"), OrderedJson::parse("[8.95, 12.99, 8.99, 22.99, 19.95]"));
    EXPECT_EQ(selected("$..book[2].title"), titles({"Moby Dick"}));
    EXPECT_EQ(selected("$..book[-1:].title"), titles({"The Lord of the Rings"}));
    EXPECT_EQ(selected("$..book[0,1].title"),
              titles({"Sayings of the Century", "Sword of Honour"}));
    EXPECT_EQ(selected("$..book[:2].author"), titles({"Nigel Rees", "Evelyn Waugh"}));
    EXPECT_EQ(selected("$..book[?(@.isbn)].title"), titles({"Moby Dick", "The Lord of the Rings"}));
    EXPECT_EQ(selected("$..book[?(@.price < 10)].title"),
              titles({"Sayings of the Century", "Moby Dick"}));
    EXPECT_EQ(selected("$..book[?(@.category === 'fiction' && @.price > 20)].author"),
              titles({"J. R. R. Tolkien"}));
    EXPECT_EQ(selected("$.store.bicycle"),
              OrderedJson::parse(R"([{"color": "red", "price": 19.95}])"));
    EXPECT_EQ(selected("$..missing"), OrderedJson::array());

    // The library takes a document that is null, false, 0 or "" for none at all.
    EXPECT_EQ(selected("$", "null"), OrderedJson::parse("[null]"));
    EXPECT_EQ(selected("$", "0"), OrderedJson::parse("[0]"));
    EXPECT_EQ(selected("$", "\"\""), OrderedJson::parse("[\"\"]"));
    EXPECT_EQ(selected("$..*", "false"), OrderedJson::array());
}

// A body nested 50,000 deep is refused, with the reason, whether the query recurses through every
// level ("$..*") or what it selects nests too deeply to be written out ("$", also 600 deep), and
// never reaches the end of the stack.
TEST(PathNodeTest, JsonPathOverDeeplyNestedValues)
{
    const QString deep = QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'));
    EXPECT_EQ(selected("$..*", deep),
              "the input is nested too deeply (more than 512 levels) for a query with \"..\"");
    for (const QString &json : {deep, QString(600, QLatin1Char('[')) + QString(600, ']')}) {
        EXPECT_EQ(selected("$", json),
                  "the selection is nested too deeply (more than 512 levels) to be shown");
    }

    // Many elements 500 deep are selected as compact text: pretty-printed, each of their lines
    // would be indented by a thousand spaces.
    const QString wide = QString(500, QLatin1Char('[')) + QStringLiteral("1,").repeated(5000) +
                         QStringLiteral("1") + QString(500, QLatin1Char(']'));
    EXPECT_EQ(UlvoJsonPath::evaluateJSONPath(QStringLiteral("$"), wide).value(),
              QLatin1Char('[') + wide + QLatin1Char(']'));
}

// A query that selects a subtree once per level it is nested in repeats the document's innermost
// value that many times: "$..id" on 500 levels around 1 MiB selected 500 MiB and took 3 GB. The
// selection is measured where it is made, before its text is built, and the output names it in
// its place; memory stays near the document's own.
TEST(PathNodeTest, SelectionsThatMultiplyTheDocumentAreNamedInItsPlace)
{
    const Document json =
        textDocument(QStringLiteral("{\"id\":").repeated(500) + '"' + QString(1 << 20, 'x') + '"' +
                         QString(500, QLatin1Char('}')),
                     DocumentLang::JSON);
    const struct
    {
        PathType type;
        const char *query;
        const Document &input;
    } cases[] = {
        {PathType::JSONPath, "$..id", json},
        {PathType::JSONPath, "$..*", json},
    };
    const QRegularExpression reason(
        QStringLiteral("^The selection is at least (\\d+) times the size of the document; it is "
                       "not shown\\.$"));
    PathBench bench;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        QString body;
        {
            const MemoryCeiling ceiling(qint64(1) << 20);
            const qint64 before = memoryKiB("VmRSS");
            ASSERT_TRUE(resetPeakMemory());
            body = bench.run(c.type, c.query, c.input);
            EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
        }
        const QRegularExpressionMatch match = reason.match(body);
        ASSERT_TRUE(match.hasMatch()) << body.left(200).toStdString();
        // The selection was measured up to the bound: 32 times the document.
        EXPECT_GE(match.captured(1).toInt(), 32);
    }
}

// The bound passes what real queries select: a selection no larger than the document, one at most
// a few times it for a query that reaches each value once per level (`$..*`), anything small.
// Real documents under the real bound, then each part of it with a small one.
TEST(PathNodeTest, OrdinarySelectionsPassTheBound)
{
    QString items;
    for (int i = 0; i < 2000; ++i) {
        items += QStringLiteral("%1{\"id\":%2,\"name\":\"item %2\",\"url\":\"https://example.com/"
                                "items/%2\",\"tags\":[\"a\",\"b\"],\"owner\":{\"id\":%3,"
                                "\"login\":\"user%3\"}}")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i)
                     .arg(i % 97);
    }
    const QString response =
        QStringLiteral("{\"total\":2000,\"items\":[") + items + QStringLiteral("]}");
    QString large = QStringLiteral("[");
    for (int i = 0; i < 11000; ++i)
        large += QStringLiteral("%1{\"id\":%2,\"text\":\"%3\"}")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i)
                     .arg(QString(80, QLatin1Char('t')));
    large += QLatin1Char(']');
    ASSERT_GT(large.size(), qsizetype(1) << 20) << "past the allowance";

    const auto count = [](const QString &query, const QString &json) -> qsizetype {
        const OrderedJson result = selected(query, json);
        return result.is_array() ? qsizetype(result.size()) : -1;
    };
    EXPECT_EQ(count("$..id", response), 4000);
    EXPECT_EQ(count("$..*", response), 2 + 2000 * 10);
    EXPECT_EQ(count("$.*", large), 11000);
    EXPECT_EQ(selected("$", large), OrderedJson::array({*parseJson(large.toUtf8())}));

    // 10 levels around 100 characters, 162 in all; a flat document larger than the ceiling.
    const GrowthBound bound{256, 4, 1024};
    const QString deep =
        QStringLiteral("{\"a\":").repeated(10) + '"' + QString(100, 'x') + '"' + QString(10, '}');
    const QString flat =
        QLatin1Char('[') + QStringLiteral("12345,").repeated(400) + QStringLiteral("0]");
    const QString wide =
        QStringLiteral("{\"a\":{\"b\":\"") + QString(580, 'x') + QStringLiteral("\"}}");
    const struct
    {
        const char *name;
        const char *query;
        QString json;
        std::optional<QString> reason;
    } cases[] = {
        {"the whole document, larger than the ceiling", "$", flat, std::nullopt},
        {"each element of it", "$..*", flat, std::nullopt},
        {"past the growth, within the allowance", "$..*", "[[[[[[[[[[1]]]]]]]]]]", std::nullopt},
        {"past the growth", "$..a", deep,
         "The selection is at least 4 times the size of the document; it is not shown."},
        {"past the ceiling, less than twice the document", "$..*", wide,
         "The selection is larger than the document; it is not shown."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = UlvoJsonPath::evaluateJSONPath(QString::fromLatin1(c.query), c.json, {},
                                                           JsonPathLimits{bound});
        if (c.reason) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().reason(), *c.reason);
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_TRUE(parseJson(result.value().toUtf8()));
        }
    }
}
TEST(PathNodeTest, JsonPathFiltersReachNoGlobals)
{
    const QString probes[] = {
        "$..book[?(typeof jsonPath === 'function')]",
        "$..book[?(@.title.constructor.constructor('return this')())]",
        "$..book[?(JSONPath)]",
        "$..book[?(this.jsonPath)]",
    };
    for (const QString &probe : probes) {
        const OrderedJson result = selected(probe);
        EXPECT_TRUE(result == OrderedJson::array() ||
                    (result.is_string() && result.get<std::string>().starts_with(
                                               "the JSONPath library refused the query (")))
            << probe.toStdString() << " gave " << result.dump();
    }
}

// A query that cannot give its values ends the node with a warning saying why, and posts
// nothing that the nodes after it could take for them; selecting nothing posts the empty array.
TEST(PathNodeTest, RunsWarnWhyAQueryGaveNoValues)
{
    const QString deep = QString(50000, QLatin1Char('[')) + QString(50000, QLatin1Char(']'));
    const struct
    {
        const char *name;
        const char *query;
        QString json;
        QString warning;
    } failures[] = {
        {"not JSON", "$..a", "{not json",
         "the input is not valid JSON (Expected a member name in quotes or '}' at line 1, column "
         "2, found 'n')"},
        {"an expression the library cannot read", "$[?(@.a ==)]", "[{\"a\": 1}]",
         "the JSONPath library refused the query (Expected expression after == at character 9)"},
        {"a filter that fails", "$[?(@.a.b.c)]", "[{\"a\": 1}]",
         "the JSONPath library refused the query (jsonPath: Cannot read properties of undefined "
         "(reading 'c'): @.a.b.c)"},
        {"a descent through 50,000 levels", "$..*", deep,
         "the input is nested too deeply (more than 512 levels) for a query with \"..\""},
        {"a selection 50,000 deep", "$", deep,
         "the selection is nested too deeply (more than 512 levels) to be shown"},
        {"a lone surrogate", "$[0]", "[\"\\ud800\"]",
         "the selection holds text that is not valid Unicode (a lone surrogate) and cannot be "
         "shown"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        const PathRun run = runPath(QString::fromLatin1(c.query), c.json);
        EXPECT_EQ(run.issues, QStringList{"JSONPath not evaluated: " + c.warning + '.'});
        EXPECT_EQ(run.levels, QList<ErrorLevel>{ErrorLevel::Warning});
        EXPECT_EQ(run.posted, std::nullopt);
    }

    const PathRun nothing = runPath("$..missing", QString::fromUtf8(store));
    EXPECT_EQ(nothing.issues, QStringList());
    EXPECT_EQ(nothing.posted, "[]");

    const PathRun stopped = runPath("$..*", QString::fromUtf8(store), true);
    EXPECT_EQ(stopped.issues, QStringList{"Stopped by user"});
    EXPECT_EQ(stopped.levels, QList<ErrorLevel>{ErrorLevel::Stop});
    EXPECT_EQ(stopped.posted, std::nullopt);
}

// The script engine's memory limit counts from the start of the document's parse, which alone
// takes several times the document. Sized for scripts alone, the limit refused a body of one
// 100 MB string ("$..*" gave no values at all in the application); it grows with the document.
// Here both limits are scaled down with the body (the sized one by what this build's allocator adds
// to the engine's memory), and the query polls for Stop as runs do.
TEST(PathNodeTest, TheMemoryLimitGrowsWithTheDocument)
{
    const qsizetype units = qsizetype(8) << 20;
    const QString json = QStringLiteral("{\"d\": \"") + QStringLiteral("QUJD").repeated(units / 4) +
                         QStringLiteral("\"}");
    const auto stopRequested = [] { return ProjectRunner::isStopRequested(); };
    const std::size_t floor = std::size_t(4) << 20;

    const auto fixed =
        UlvoJsonPath::evaluateJSONPath("$..*", json, stopRequested, {kSelectionGrowth, floor, 0});
    ASSERT_FALSE(fixed.ok());
    EXPECT_EQ(fixed.error().reason(),
              "the query needed more than 4 MB of memory, the limit for an input of this size");

    const auto sized = UlvoJsonPath::evaluateJSONPath(
        "$..*", json, stopRequested,
        {kSelectionGrowth, floor, std::size_t(8 * kEngineAllocationGrowth + 0.5)});
    ASSERT_TRUE(sized.ok()) << sized.error().reason().toStdString();
    EXPECT_EQ(sized.value().size(), units + 8);
    EXPECT_TRUE(sized.value().startsWith(QStringLiteral("[\n  \"QUJDQUJD")));
}

// The memory limit was checked only once the engine's native parse returned, and a body of empty
// arrays takes that parse about 36 bytes a character, four times the limit: 150 MB of them took
// the application past 3 GB, and Stop was heard only when the parse returned. The text is now
// read first: a body whose parse would pass the limit is refused before the engine parses any of
// it, and Stop is heard while it is read and between the pieces of a large document. Scaled down
// here, with the peak of this process measured around each query.
TEST(PathNodeTest, ABodyIsBoundedBeforeTheEngineParsesIt)
{
    const qsizetype units = qsizetype(6) << 20;
    const QString emptyArrays =
        QLatin1Char('[') + QStringLiteral("[],").repeated(units / 3) + QStringLiteral("[]]");
    const QString numbers =
        QLatin1Char('[') + QStringLiteral("1,").repeated(units / 2) + QStringLiteral("1]");
    const JsonPathLimits tight{kSelectionGrowth, std::size_t(24) << 20};
    const JsonPathLimits roomy{kSelectionGrowth, std::size_t(256) << 20};
    const qint64 before = memoryKiB("VmRSS");
    const struct
    {
        const char *name;
        const QString &json;
        const JsonPathLimits &limits;
        std::function<bool()> shouldStop;
        const char *reason;
    } cases[] = {
        {"a body whose parse would pass the limit", emptyArrays, tight, [] { return false; },
         "the query needed more than 48 MB of memory, the limit for an input of this size"},
        {"Stop while the text is read", numbers, roomy, [] { return true; }, "it was stopped"},
        // Asked once the parse has grown the process: between its first pieces.
        {"Stop between the pieces of its parse", numbers, roomy,
         [before] { return memoryKiB("VmRSS") - before > 24 * 1024; }, "it was stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryCeiling ceiling(qint64(1) << 20);
        ASSERT_TRUE(resetPeakMemory());
        const auto result = UlvoJsonPath::evaluateJSONPath("$[0]", c.json, c.shouldStop, c.limits);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().reason(), QString::fromLatin1(c.reason));
        // Parsed whole, either body grows the engine by more than 150 MB before any check.
        EXPECT_LT(memoryKiB("VmHWM") - before, 96 * 1024);
    }

    // The same body of numbers gives its values when nothing stops it.
    const auto whole = UlvoJsonPath::evaluateJSONPath("$[1]", numbers, {}, roomy);
    ASSERT_TRUE(whole.ok()) << whole.error().reason().toStdString();
    EXPECT_EQ(whole.value(), "[\n  1\n]");
}

TEST(PathNodeTest, RunChecksItsInputAndPostsJson)
{
    PathBench bench;
    const Document xml = textDocument("<r><item id=\"1\"/><item id=\"2\"/></r>", DocumentLang::XML);
    const Document json = textDocument("[1, 2]", DocumentLang::JSON);
    EXPECT_EQ(bench.run(PathType::XPath, "//item/@id", xml), "[\n  \"1\",\n  \"2\"\n]");
    EXPECT_EQ(bench.run(PathType::JSONPath, "$[*]", json), "[\n  1,\n  2\n]");
    EXPECT_EQ(bench.run(PathType::XPath, "//a", json), "Input was not XML");
    EXPECT_EQ(bench.run(PathType::JSONPath, "$", xml), "Input was not JSON");
    EXPECT_EQ(bench.run(PathType::XPath, "//p",
                        textDocument("<html><p>x</p></html>", DocumentLang::HTML)),
              "Input was not XML");
    EXPECT_EQ(bench.run(PathType::XPath, "//p",
                        textDocument("<html><p>x</p></html>", DocumentLang::XHTML)),
              "[\n  \"x\"\n]");
    // The query is used as written: no variables are filled in it.
    EXPECT_EQ(bench.run(PathType::JSONPath, "$.{{env.x}}", json), "[]");

    bench.project->messageBus().clear();
    EXPECT_THROW(
        {
            try {
                bench.node->execute(*bench.project, nullptr);
            } catch (const NodeError &error) {
                EXPECT_EQ(error.message, "No input provided");
                EXPECT_EQ(error.level, ErrorLevel::Warning);
                throw;
            }
        },
        NodeError);
}

TEST(PathNodeTest, NamespacesFromTheCollectionAndTheRoot)
{
    PathBench bench;
    const Document xml =
        textDocument("<r xmlns:d=\"urn:declared\"><d:a>1</d:a><x:b xmlns:x=\"urn:x\">2</x:b></r>",
                     DocumentLang::XML);
    EXPECT_EQ(bench.run(PathType::XPath, "//d:a", xml), "[\n  \"1\"\n]");
    EXPECT_THROW(bench.run(PathType::XPath, "//p:b", xml), XmlError);

    auto namespaces = feedInto(*bench.project, bench.node->ports().at(1));
    QvCollection rows;
    rows.elements = {std::make_shared<QvCollectionElement>("p", "urn:x", QString())};
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = "//p:b";
    bench.node->pathProperty()->setValue(settings);
    bench.project->messageBus().clear();
    bench.feed->postDocument(*bench.project, xml);
    namespaces->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "[\n  \"2\"\n]");
}
