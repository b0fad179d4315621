// The highlighter service against node running the same library (unmodified), token class and
// glue, warm, on the same texts:
// - a generated 1 MB JSON text;
// - real files this machine has (tests/support/RealTextFiles.h): one line each, with
//   "service_over_node" (below 1: the service is faster), the same of the fastest runs
//   ("min_over_node_min", steadier on a busy machine), and the check that both made the same
//   tokens (a benchmark whose tokens differ fails); the same against node running only the texts
//   of that language in a process of their own ("service_over_language_node"), as node running
//   every text in one process comes to later languages with its heap grown and its code compiled,
//   and so does the service, whose contexts serve every language; for texts under a million units,
//   the same again after fifteen requests ("warm_over_node", "warm_min_over_node_min"), as a
//   context that has served a while runs, its heap grown and reused;
// - each of those texts in this process, without the service: the script with the reply's
//   encoding ("engine_ms", and "engine_over_node") and the reply's decoding ("decode_ms");
// - one screen of text on a warm service, the common request of an editor, and the script's own
//   time on it in this process; and the round trip of a request of two characters;
// - how late the time limit stops a script that spends its time in one long regular expression
//   match (a script's pattern on 64,000 "$"), against a 500 ms limit.
// Service times are round trips through the ulvo-highlighter process (frame out, tokenizing in a
// context reused from the previous request, token records back), measured after one warm-up
// request, like node's.

#include "editor/HighlightServiceConnection.h"
#include "highlighter-service/shared/HighlightMessage.h"
#include "highlighter-service/shared/UlvoJSContext.h"
#include "tests/support/RealTextFiles.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <limits>
#include <map>
#include <tuple>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString generatedJson()
{
    QString text = QStringLiteral("[\n");
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        text += QStringLiteral("  {\"id\": %1, \"name\": \"item %1\", \"price\": %2, \"tags\": "
                               "[\"a\", \"b\"], \"active\": %3, \"note\": null},\n")
                    .arg(i)
                    .arg(i * 1.25)
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return text + QStringLiteral("  {}\n]\n");
}

// The same hash as prism-node-bench.js.
quint32 hashOf(const ulvo::HighlightTokens &tokens)
{
    quint32 h = 2166136261u;
    auto mix = [&h](quint32 v) {
        h = (h ^ (v & 0xffff)) * 16777619u;
        h = (h ^ (v >> 16)) * 16777619u;
    };
    for (const ulvo::LHighlightToken &token : tokens) {
        mix(quint32(token.range.location));
        mix(quint32(token.range.length));
        for (QChar c : token.type)
            mix(c.unicode());
    }
    return h;
}

struct Text
{
    QString name;
    QString language;
    QString path;
    QString text;
};

struct NodeRun
{
    double meanMs = 0;
    double minMs = 0;
    double warmMeanMs = 0; // zero without warm runs
    double warmMinMs = 0;
    // The same requests in a node process of the text's language, which runs that language's
    // texts in the same order: the service keeps a context, and so a heap, for each language,
    // while node running every text in one process comes to later languages with its heap grown.
    double ownMeanMs = 0;
    double ownMinMs = 0;
    qint64 count = 0;
    quint32 hash = 0;
};

constexpr int kRuns = 5;
// The warm runs start with this request (the first is request 0, the warm-up), for texts under
// kWarmTextUnits: the engine's heap grows into new memory during a new context's first requests.
constexpr int kWarmAfter = 15;
constexpr qsizetype kWarmTextUnits = 1000 * 1000;

bool hasWarmRuns(const QString &text)
{
    return text.size() < kWarmTextUnits;
}

// Mean and fastest of the runs [from, from + kRuns) of `times`.
std::pair<double, double> meanAndMin(const QJsonArray &times, int from)
{
    double mean = 0, min = std::numeric_limits<double>::max();
    for (int i = from; i < from + kRuns && i < times.size(); ++i) {
        mean += times[i].toDouble() / kRuns;
        min = std::min(min, times[i].toDouble());
    }
    return {mean, min};
}

std::vector<Text> &texts()
{
    static std::vector<Text> all = [] {
        std::vector<Text> list;
        static QTemporaryFile generated;
        const QString json = generatedJson();
        if (generated.open() && generated.write(json.toUtf8()) > 0 && generated.flush())
            list.push_back({QStringLiteral("generated 1 MB JSON"), QStringLiteral("json"),
                            generated.fileName(), json});
        for (const ulvo::test::RealTextFile &file : ulvo::test::realTextFiles())
            list.push_back(
                {file.kind, file.language, file.path, ulvo::test::readRealText(file.path)});
        return list;
    }();
    return all;
}

// Node's runs of the given texts, in one process, each after a warm-up run; an empty array when
// node fails.
QJsonArray runNode(const std::vector<std::pair<const Text *, int>> &texts)
{
    QStringList arguments = {QStringLiteral(ULVO_PRISM_NODE_BENCH), QStringLiteral(ULVO_PRISM_DIR),
                             QStringLiteral(ULVO_TOKEN_SCRIPT), QStringLiteral(ULVO_GLUE_SCRIPT)};
    for (const auto &[text, runs] : texts)
        arguments << text->language << text->path << QString::number(runs);
    QProcess node;
    node.start(QStringLiteral(ULVO_NODE), arguments);
    if (!node.waitForFinished(30 * 60 * 1000) || node.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
}

// Node's runs of every text, made once: node runs alone, not beside the service.
const std::map<QString, NodeRun> &nodeRuns()
{
    static const std::map<QString, NodeRun> runs = [] {
        std::map<QString, NodeRun> result;
        std::vector<std::pair<const Text *, int>> all;
        for (const Text &text : texts())
            all.emplace_back(&text, hasWarmRuns(text.text) ? kWarmAfter - 1 + kRuns : kRuns);
        const QJsonArray shared = runNode(all);
        for (size_t i = 0; i < texts().size() && i < size_t(shared.size()); ++i) {
            const QJsonObject run = shared[qsizetype(i)].toObject();
            const QJsonArray times = run.value(QLatin1String("times")).toArray();
            NodeRun r;
            // Times are of the runs after the warm-up: request n is times[n - 1].
            std::tie(r.meanMs, r.minMs) = meanAndMin(times, 0);
            if (hasWarmRuns(texts()[i].text))
                std::tie(r.warmMeanMs, r.warmMinMs) = meanAndMin(times, kWarmAfter - 1);
            r.count = run.value(QLatin1String("count")).toInteger();
            r.hash = quint32(run.value(QLatin1String("hash")).toInteger());
            result[texts()[i].name] = r;
        }
        std::map<QString, std::vector<std::pair<const Text *, int>>> byLanguage;
        for (const auto &text : all)
            byLanguage[text.first->language].push_back({text.first, kRuns});
        for (const auto &[language, list] : byLanguage) {
            const QJsonArray own = runNode(list);
            for (size_t i = 0; i < list.size() && i < size_t(own.size()); ++i) {
                NodeRun &r = result[list[i].first->name];
                std::tie(r.ownMeanMs, r.ownMinMs) = meanAndMin(
                    own[qsizetype(i)].toObject().value(QLatin1String("times")).toArray(), 0);
            }
        }
        return result;
    }();
    return runs;
}

void highlightText(benchmark::State &state, const Text &text)
{
    const auto node = nodeRuns().find(text.name);
    if (node == nodeRuns().end()) {
        state.SkipWithError("node failed");
        return;
    }
    // One service for every text, as node runs them all in one process: a service lives as long
    // as the application, and a fresh process would be measured with its heap still growing. It
    // is left to exit when this process closes its socket.
    static QString error;
    static auto *connection = new ulvo::HighlightServiceConnection(
        QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE), [](const QString &reason) { error = reason; });
    error.clear();
    ulvo::HighlightTokens tokens;
    auto request = [&] {
        connection->highlight(text.text, text.language,
                              [&tokens](ulvo::HighlightTokens t) { tokens = std::move(t); });
    };
    request(); // warm-up: starts the service and prepares the language's context
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    if (qint64(tokens.size()) != node->second.count || hashOf(tokens) != node->second.hash) {
        state.SkipWithError("the service's tokens differ from node's");
        return;
    }
    double totalMs = 0;
    double minMs = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const auto start = Clock::now();
        request();
        const double ms = msSince(start);
        totalMs += ms;
        minMs = std::min(minMs, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    const double meanMs = totalMs / double(state.iterations());
    state.counters["node_ms"] = node->second.meanMs;
    state.counters["service_over_node"] = meanMs / node->second.meanMs;
    // The fastest runs of each, which a machine busy with other work disturbs least.
    state.counters["min_over_node_min"] = minMs / node->second.minMs;
    if (node->second.ownMeanMs > 0) {
        state.counters["language_node_ms"] = node->second.ownMeanMs;
        state.counters["service_over_language_node"] = meanMs / node->second.ownMeanMs;
    }
    if (node->second.warmMeanMs > 0) {
        for (int i = 1 + kRuns; i < kWarmAfter; ++i)
            request();
        double warmMeanMs = 0, warmMinMs = std::numeric_limits<double>::max();
        for (int i = 0; i < kRuns; ++i) {
            const auto start = Clock::now();
            request();
            const double ms = msSince(start);
            warmMeanMs += ms / kRuns;
            warmMinMs = std::min(warmMinMs, ms);
        }
        state.counters["warm_ms"] = warmMeanMs;
        state.counters["warm_over_node"] = warmMeanMs / node->second.warmMeanMs;
        state.counters["warm_min_over_node_min"] = warmMinMs / node->second.warmMinMs;
    }
    state.counters["tokens"] = double(tokens.size());
    state.counters["MB"] = double(text.text.size()) / 1e6;
}

// The same texts in this process, without the service: the script and the reply's encoding as the
// service runs them in a warm context ("engine_ms"), and the reply's decoding into records
// ("decode_ms"). What the service adds over both is the socket, the thread hand-off and the copies.
void highlightInProcess(benchmark::State &state, const Text &text)
{
    const auto node = nodeRuns().find(text.name);
    ulvo::UlvoJSContext context(text.language);
    const auto limit = ulvo::UlvoJSContext::timeLimitFor(text.text.size());
    auto frame = context.highlightReplyFrame(1, text.text, text.language, limit);
    double engineMs = 0, decodeMs = 0;
    size_t tokens = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        frame = context.highlightReplyFrame(1, text.text, text.language, limit);
        const double engine = msSince(start);
        start = Clock::now();
        const auto decoded =
            frame ? ulvo::HighlightMessage::decode(frame.value().mid(4), nullptr) : std::nullopt;
        const double decode = msSince(start);
        tokens = decoded ? decoded->tokens.size() : 0;
        engineMs += engine;
        decodeMs += decode;
        state.SetIterationTime((engine + decode) / 1000.0);
    }
    const auto runs = double(state.iterations());
    state.counters["engine_ms"] = engineMs / runs;
    state.counters["decode_ms"] = decodeMs / runs;
    if (node != nodeRuns().end())
        state.counters["engine_over_node"] = engineMs / runs / node->second.meanMs;
    state.counters["tokens"] = double(tokens);
}

// Times requests of `text` on a service of its own, after one that starts it and prepares the
// language's context; the number of tokens of the last reply.
size_t timeWarmRequests(benchmark::State &state, const QString &text, const QString &language)
{
    ulvo::HighlightServiceConnection connection(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    size_t tokens = 0;
    auto request = [&] {
        connection.highlight(text, language,
                             [&tokens](ulvo::HighlightTokens t) { tokens = t.size(); });
    };
    request();
    for (auto _ : state)
        request();
    if (tokens == 0)
        state.SkipWithError("the service returned no tokens");
    return tokens;
}

// One screen of code: about sixty lines of the JavaScript library, or of our own text.
void BM_HighlightOneScreen(benchmark::State &state)
{
    QString screen;
    for (const ulvo::test::RealTextFile &file : ulvo::test::realTextFiles()) {
        if (file.language == QLatin1String("javascript"))
            screen = ulvo::test::readRealText(file.path, 4000);
    }
    if (screen.isEmpty())
        screen =
            QStringLiteral("function f(a, b) {\n  return `${a}` + b * 2; // sum\n}\n").repeated(20);
    const size_t tokens = timeWarmRequests(state, screen, QStringLiteral("javascript"));
    // The script alone on the same screen in a warm context of this process: the rest of a
    // request is the service's own cost (framing, socket, thread hand-off).
    ulvo::UlvoJSContext context(QStringLiteral("javascript"));
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i)
        benchmark::DoNotOptimize(context.highlightTokens(screen, QStringLiteral("javascript")));
    state.counters["engine_ms"] = msSince(start) / 50;
    state.counters["tokens"] = double(tokens);
    state.counters["units"] = double(screen.size());
}
BENCHMARK(BM_HighlightOneScreen)->Unit(benchmark::kMillisecond)->Iterations(50);

// What every request costs besides its script: framing, the socket both ways, the hand-off to a
// worker thread and back, and taking the language's prepared context, on a two-character text.
void BM_HighlightRoundTrip(benchmark::State &state)
{
    timeWarmRequests(state, QStringLiteral("[]"), QStringLiteral("json"));
}
BENCHMARK(BM_HighlightRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(500);

// What the time limit really guarantees: it is checked between regular expression matches, never
// inside one. The grammars' known worst case, a run of identifier characters that the JavaScript
// grammar scanned again from each of its characters, is linear now; a script's own pattern that
// does the same (a name followed by "(", on a run of "$" that none follows) is the case left.
void BM_HighlightTimeLimitLateness(benchmark::State &state)
{
    const QString text(state.range(0), u'$');
    constexpr std::chrono::milliseconds limit(500);
    bool stopped = false;
    double cpuMs = 0;
    for (auto _ : state) {
        ulvo::UlvoJSContext context(QStringLiteral("javascript"));
        if (!context.jsContext()
                 .evaluate(QStringLiteral(
                     "highlight = function (text) { /[$\\w]+(?=\\()/.test(text); return []; }"))
                 .ok()) {
            state.SkipWithError("the script did not run");
            return;
        }
        timespec before{}, after{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const auto start = Clock::now();
        const auto result = context.highlight(text, QStringLiteral("javascript"), limit);
        state.SetIterationTime(msSince(start) / 1000.0);
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        cpuMs = double(after.tv_sec - before.tv_sec) * 1e3 +
                double(after.tv_nsec - before.tv_nsec) / 1e6;
        stopped = !result.ok() && result.error().terminated;
    }
    state.counters["limit_ms"] = double(limit.count());
    state.counters["stopped"] = stopped ? 1 : 0;
    state.counters["cpu_ms"] = cpuMs;
}
BENCHMARK(BM_HighlightTimeLimitLateness)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// One benchmark per text, named after it, registered when the program starts.
const bool registered = [] {
    for (const Text &text : texts()) {
        benchmark::RegisterBenchmark(
            ("BM_Highlight/" + text.name.toStdString()).c_str(),
            [&text](benchmark::State &state) { highlightText(state, text); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kRuns);
        benchmark::RegisterBenchmark(
            ("BM_HighlightInProcess/" + text.name.toStdString()).c_str(),
            [&text](benchmark::State &state) { highlightInProcess(state, text); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kRuns);
    }
    return true;
}();

} // namespace
