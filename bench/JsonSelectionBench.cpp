// What bounding selections and matches costs. Selections are measured before their text is built
// (inside the script context for JSONPath, over libxml2's tree for XPath), and outside values are
// measured before they are pretty-printed. Goals: measuring adds no more than a fifth to
// pretty-printing a 4 MB value; a query that selects each value about once (`$`, `$.items.*`,
// `$..id`, `//*`) over a 4 MB document stays within a second; a hostile selection (a subtree
// picked once per level, 1 MiB 500 levels deep) is refused within the time such a query takes.
// The Regex node's matches are measured as they are found: word pairs over 4 MB of text stay
// within a second. XPath runs in the ulvo-xpath helper: over 8 and 16 MB of flat XML (the tiniest
// elements, where libxml2's tree is largest next to the text) what a query adds to this process's
// peak is reported, and a query over 10 KB stays within a few milliseconds of evaluating it in
// this process. Figures in README.md.
#include "base/JsonText.h"
#include "graph/Link.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "helpers/HelperRun.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/UlvoJsonPath.h"
#include "nodes/data/UlvoXPath.h"
#include "nodes/transform/RegexNode.h"
#include "tests/support/MemoryWatch.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <functional>
#include <map>

#include <malloc.h>

using namespace ulvo;

namespace {

// The XPath benchmarks query through the helper this build made.
const bool kBuildsHelperNamed =
    (HelperRun::setProgramPath(UlvoXPath::kHelperProgram,
                               QStringLiteral(ULVO_HELPER_DIR "/") + UlvoXPath::kHelperProgram),
     true);

// About 4 MB of API-like JSON: records with strings, numbers, literals and nested values.
const QString &jsonDocument()
{
    static const QString text = [] {
        QString out = QStringLiteral("{\"items\":[");
        for (int i = 0; out.size() < 4 * 1024 * 1024; ++i) {
            out += QStringLiteral("%1{\"id\":%2,\"name\":\"item %2 caf\u00e9\",\"url\":\"https:"
                                  "//example.com/items/%2\",\"active\":%3,\"tags\":[\"a\",\"b\"],"
                                  "\"owner\":{\"id\":%4,\"login\":\"user%4\"}}")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i)
                       .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(i % 97);
        }
        return out + QStringLiteral("]}");
    }();
    return text;
}

// Feed-like XML of about `characters`.
QString feedXml(qsizetype characters)
{
    QString out = QStringLiteral("<feed>");
    for (int i = 0; out.size() < characters; ++i) {
        out += QStringLiteral("<entry id=\"%1\"><title>Entry %1</title><author><name>user%2"
                              "</name></author><content>Some text of entry %1.</content>"
                              "</entry>")
                   .arg(i)
                   .arg(i % 97);
    }
    return out + QStringLiteral("</feed>");
}

// About 4 MB of it.
const QString &xmlDocument()
{
    static const QString text = feedXml(4 * 1024 * 1024);
    return text;
}

// 1 MiB inside 500 levels that `$..id` selects once per level.
const QString &hostileDocument()
{
    static const QString text = QStringLiteral("{\"id\":").repeated(500) + QLatin1Char('"') +
                                QString(1 << 20, QLatin1Char('x')) + QLatin1Char('"') +
                                QString(500, QLatin1Char('}'));
    return text;
}

const OrderedJson &parsedDocument()
{
    static const OrderedJson value = [] {
        auto parsed = parseJson(jsonDocument().toUtf8());
        if (!parsed)
            std::abort();
        return *parsed;
    }();
    return value;
}

} // namespace

static void BM_PrettyJson(benchmark::State &state)
{
    const OrderedJson &value = parsedDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(prettyJson(value));
}
BENCHMARK(BM_PrettyJson)->Unit(benchmark::kMillisecond);

static void BM_BoundedPrettyJson(benchmark::State &state)
{
    const OrderedJson &value = parsedDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(boundedPrettyJson(value, qsizetype(64) << 20));
}
BENCHMARK(BM_BoundedPrettyJson)->Unit(benchmark::kMillisecond);

static void BM_JsonPathSelection(benchmark::State &state, const char *query, bool hostile)
{
    const QString &document = hostile ? hostileDocument() : jsonDocument();
    for (auto _ : state) {
        const auto selection = UlvoJsonPath::evaluateJSONPath(QString::fromLatin1(query), document);
        if (selection.ok() == hostile)
            state.SkipWithError("unexpected outcome");
        benchmark::DoNotOptimize(selection);
    }
}
BENCHMARK_CAPTURE(BM_JsonPathSelection, whole, "$", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPathSelection, items, "$.items.*", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPathSelection, ids, "$..id", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPathSelection, everything, "$..*", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPathSelection, hostile, "$..id", true)->Unit(benchmark::kMillisecond);

static void BM_XPathSelection(benchmark::State &state, const char *query)
{
    for (auto _ : state) {
        const auto selection =
            UlvoXPath::evaluateXPath(QString::fromLatin1(query), xmlDocument(), {});
        if (!selection.ok())
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(selection);
    }
}
// Wall-clock time: the helper's work is another process's.
BENCHMARK_CAPTURE(BM_XPathSelection, everyElement, "//*")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_XPathSelection, ids, "//entry/@id")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// `megabytes` of flat XML: one root around `<a>x</a>` repeated.
const QString &flatXml(int megabytes)
{
    static std::map<int, QString> documents;
    QString &text = documents[megabytes];
    if (text.isEmpty()) {
        const qsizetype elements = (qsizetype(megabytes) << 20) / 8;
        text = QStringLiteral("<r>") + QStringLiteral("<a>x</a>").repeated(elements) +
               QStringLiteral("</r>");
    }
    return text;
}

// How far the resident size of this process peaked above where it was while `work` ran, in MiB.
// What earlier work freed is handed back to the system first, so that it is not counted as room
// this work reuses.
double peakGrowthMiB(const std::function<void()> &work)
{
    malloc_trim(0);
    const qint64 before = ulvo::test::memoryKiB("VmRSS");
    if (!ulvo::test::resetPeakMemory())
        return -1;
    work();
    return double(ulvo::test::memoryKiB("VmHWM") - before) / 1024;
}

} // namespace

// What a query over flat XML adds to this process's peak memory, and whether it is refused. The
// document is parsed in the helper, whose limits bound it; here the body's text, the answer and the
// output are all that is held.
static void BM_XPathSelectionMemory(benchmark::State &state, const char *query)
{
    const QString &document = flatXml(int(state.range(0)));
    const qsizetype size = document.toUtf8().size();
    for (auto _ : state) {
        bool refused = false;
        const double grown = peakGrowthMiB([&] {
            const auto selection =
                UlvoXPath::evaluateXPath(QString::fromLatin1(query), document, {});
            refused = !selection.ok();
            benchmark::DoNotOptimize(selection);
        });
        state.counters["application_MiB"] = grown;
        state.counters["bound_MiB"] = double(kSelectionGrowth.limit(size)) / (1 << 20);
        state.counters["refused"] = refused;
    }
}
BENCHMARK_CAPTURE(BM_XPathSelectionMemory, everyNode, "//node()")
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XPathSelectionMemory, everyElement, "//a")
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XPathSelectionMemory, firstElements, "/r/a[position() <= 400000]")
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// An everyday query over an everyday body: 10 KB of a feed. Goal: within a few milliseconds of
// evaluating it in this process, which it did before libxml2 moved to the helper.
static void BM_XPathSmallDocument(benchmark::State &state, const char *query)
{
    static const QString document = feedXml(10 * 1024);
    for (auto _ : state) {
        const auto selection = UlvoXPath::evaluateXPath(QString::fromLatin1(query), document, {});
        if (!selection.ok())
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(selection);
    }
}
BENCHMARK_CAPTURE(BM_XPathSmallDocument, ids, "//entry/@id")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_XPathSmallDocument, count, "count(//entry)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The Regex node over a 4 MB text: word pairs (two groups a match), and every word.
static void BM_RegexMatches(benchmark::State &state, const char *pattern)
{
    auto project = std::make_shared<Project>();
    auto source = Node::make<DocumentNode>();
    auto regex = Node::make<RegexNode>();
    project->insert(source);
    project->insert(regex);
    project->appendLink(Link::make(source->ports().at(2), regex->ports().at(0)).value());
    QString text;
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i)
        text += QStringLiteral("word%1 = value-%1; ").arg(i);
    DocumentPropertyWrapper document;
    document.document = Document(DocumentLang::Text, text, StringEncoding::utf8);
    document.document.flags.clear();
    source->documentProperty()->setValue(document);
    static_cast<void>(source->execute(*project, nullptr));
    RegexPropertyWrapper settings;
    settings.regex.body = QString::fromLatin1(pattern);
    regex->regexProperty()->setValue(settings);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(regex->execute(*project, nullptr));
        } catch (const NodeError &error) {
            state.SkipWithError(error.message.toStdString().c_str());
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_RegexMatches, pairs, "(\\w+) = ([\\w-]+)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexMatches, words, "\\w+")->Unit(benchmark::kMillisecond);
