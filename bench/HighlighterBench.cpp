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
//   the same again over 25 requests after the first fifteen ("warm_over_node",
//   "warm_min_over_node_min"), as a context that has served a while runs, its heap grown and
//   reused;
// - each of those texts in this process, without the service: the script with the reply's
//   encoding ("engine_ms", and "engine_over_node") and the reply's decoding ("decode_ms");
// - one screen of text on a warm service, the common request of an editor, and the script's own
//   time on it in this process; and the round trip of a request of two characters;
// - how late the time limit stops a script that spends its time in one long regular expression
//   match (a script's pattern on 64,000 "$"), against a 500 ms limit.
// Service times are round trips through the ulvo-highlighter process (frame out, tokenizing in a
// context reused from the previous request, token records back), measured after one warm-up
// request, like node's. Every request takes its turn with a request to node, and each ratio is of
// the sums of the runs taken in turn.

#include "editor/HighlightServiceConnection.h"
#include "highlighter-service/shared/HighlightFrame.h"
#include "highlighter-service/shared/UlvoJSContext.h"
#include "tests/support/RealTextFiles.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <limits>
#include <map>
#include <memory>
#include <optional>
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

constexpr int kRuns = 5;
// The warm runs start with this request (the first is request 0, the warm-up), for texts under
// kWarmTextUnits: the engine's heap grows into new memory during a new context's first requests.
constexpr int kWarmAfter = 15;
// More warm runs than first ones: a warm request of a small text takes a few milliseconds, and a
// few runs of it would measure the machine's hiccups more than the text.
constexpr int kWarmRuns = 25;
constexpr qsizetype kWarmTextUnits = 1000 * 1000;

bool hasWarmRuns(const QString &text)
{
    return text.size() < kWarmTextUnits;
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

// A node process that runs one text a request (prism-node-bench.js). The benchmarks take turns
// between node and what they measure, request by request, so that a machine whose speed comes and
// goes (a virtual machine's neighbours) slows both alike instead of whichever ran in a slow spell.
class NodeYardstick
{
public:
    struct Run
    {
        double ms = 0;
        qint64 count = 0;
        quint32 hash = 0;
    };

    NodeYardstick()
    {
        m_node.start(QStringLiteral(ULVO_NODE),
                     {QStringLiteral(ULVO_PRISM_NODE_BENCH), QStringLiteral(ULVO_PRISM_DIR),
                      QStringLiteral(ULVO_TOKEN_SCRIPT), QStringLiteral(ULVO_GLUE_SCRIPT)});
    }
    ~NodeYardstick()
    {
        m_node.closeWriteChannel();
        if (!m_node.waitForFinished(5000))
            m_node.kill();
    }

    // The text run once; nothing when node failed.
    std::optional<Run> run(const Text &text)
    {
        m_node.write((text.language + u'\t' + text.path + u'\n').toUtf8());
        while (!m_node.canReadLine()) {
            if (!m_node.waitForReadyRead(30 * 60 * 1000))
                return std::nullopt;
        }
        const QJsonObject reply = QJsonDocument::fromJson(m_node.readLine()).object();
        if (!reply.contains(QLatin1String("ms")))
            return std::nullopt;
        return Run{reply.value(QLatin1String("ms")).toDouble(),
                   reply.value(QLatin1String("count")).toInteger(),
                   quint32(reply.value(QLatin1String("hash")).toInteger())};
    }

    // The milliseconds of one run; NaN when node failed, which then shows in every ratio made
    // with it.
    double ms(const Text &text)
    {
        const auto result = run(text);
        return result ? result->ms : std::numeric_limits<double>::quiet_NaN();
    }

private:
    QProcess m_node;
};

// Node running every text in one process, as the service serves every language from the same
// contexts: both come to later texts with their heaps grown and their code compiled.
NodeYardstick &sharedNode()
{
    static auto *node = new NodeYardstick;
    return *node;
}

// Node running only the texts of one language, in the same order: the first requests of a
// language are slower there, as nothing before them grew its heap.
NodeYardstick &languageNode(const QString &language)
{
    static std::map<QString, std::unique_ptr<NodeYardstick>> nodes;
    auto &node = nodes[language];
    if (!node)
        node = std::make_unique<NodeYardstick>();
    return *node;
}

// Sums and fastest runs of what a benchmark measures and of node's runs taken in turn with it.
struct Turns
{
    double ms = 0, minMs = std::numeric_limits<double>::max();
    double nodeMs = 0, nodeMinMs = std::numeric_limits<double>::max();

    void add(double own, double node)
    {
        ms += own;
        minMs = std::min(minMs, own);
        nodeMs += node;
        nodeMinMs = std::min(nodeMinMs, node);
    }
};

void highlightText(benchmark::State &state, const Text &text)
{
    // One service for every text, as node runs them all in one process: a service lives as long
    // as the application, and a fresh process would be measured with its heap still growing. It
    // is left to exit when this process closes its socket.
    static QString error;
    static auto *connection = new ulvo::HighlightServiceConnection(
        QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE), [](const QString &reason) { error = reason; });
    error.clear();
    ulvo::HighlightTokens tokens;
    auto request = [&] {
        const auto start = Clock::now();
        connection->highlight(text.text, text.language,
                              [&tokens](ulvo::HighlightTokens t) { tokens = std::move(t); });
        return msSince(start);
    };
    NodeYardstick &node = sharedNode();
    NodeYardstick &ownNode = languageNode(text.language);
    // Warm-up: starts the service and prepares the language's context; node compiles the
    // grammar's patterns.
    request();
    const auto first = node.run(text);
    if (!first || !ownNode.run(text)) {
        state.SkipWithError("node failed");
        return;
    }
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    if (qint64(tokens.size()) != first->count || hashOf(tokens) != first->hash) {
        state.SkipWithError("the service's tokens differ from node's");
        return;
    }
    Turns shared, own;
    auto turn = [&](Turns *sharedTurns, Turns *ownTurns) {
        const double nodeMs = node.ms(text);
        const double ownNodeMs = ownNode.ms(text);
        const double ms = request();
        if (sharedTurns)
            sharedTurns->add(ms, nodeMs);
        if (ownTurns)
            ownTurns->add(ms, ownNodeMs);
        return ms;
    };
    for (auto _ : state)
        state.SetIterationTime(turn(&shared, &own) / 1000.0);
    state.counters["node_ms"] = shared.nodeMs / kRuns;
    state.counters["service_over_node"] = shared.ms / shared.nodeMs;
    // The fastest runs of each, which a machine busy with other work disturbs least.
    state.counters["min_over_node_min"] = shared.minMs / shared.nodeMinMs;
    state.counters["language_node_ms"] = own.nodeMs / kRuns;
    state.counters["service_over_language_node"] = own.ms / own.nodeMs;
    if (hasWarmRuns(text.text)) {
        for (int i = 1 + kRuns; i < kWarmAfter; ++i)
            turn(nullptr, nullptr);
        Turns warm;
        for (int i = 0; i < kWarmRuns; ++i)
            turn(&warm, nullptr);
        state.counters["warm_ms"] = warm.ms / kWarmRuns;
        state.counters["warm_over_node"] = warm.ms / warm.nodeMs;
        state.counters["warm_min_over_node_min"] = warm.minMs / warm.nodeMinMs;
    }
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    state.counters["tokens"] = double(tokens.size());
    state.counters["MB"] = double(text.text.size()) / 1e6;
}

// The same texts in this process, without the service: the script and the reply's encoding as the
// service runs them, in one context with every grammar that has served the texts before
// ("engine_ms"), and the reply's decoding into records ("decode_ms"). What the service adds over
// both is the socket, the thread hand-off and the copies.
void highlightInProcess(benchmark::State &state, const Text &text)
{
    // A node of its own, in turns with the script, so that these runs add no requests to the
    // node that the service is measured against.
    static NodeYardstick node;
    // A context made for one language compiles the glue afresh and starts with a small heap: its
    // first requests measured that, not what the service's context does.
    static auto *context = new ulvo::UlvoJSContext;
    const auto limit = ulvo::UlvoJSContext::timeLimitFor(text.text.size());
    auto frame = context->highlightReplyFrame(1, text.text, text.language, limit);
    if (!node.run(text)) {
        state.SkipWithError("node failed");
        return;
    }
    double engineMs = 0, decodeMs = 0, nodeMs = 0;
    size_t tokens = 0;
    for (auto _ : state) {
        nodeMs += node.ms(text);
        auto start = Clock::now();
        frame = context->highlightReplyFrame(1, text.text, text.language, limit);
        const double engine = msSince(start);
        start = Clock::now();
        const auto decoded =
            frame ? ulvo::decodeHighlightFrame(frame.value().mid(4), nullptr) : std::nullopt;
        const double decode = msSince(start);
        const auto *reply = decoded ? std::get_if<ulvo::HighlightReplyFrame>(&*decoded) : nullptr;
        tokens = reply ? reply->tokens.size() : 0;
        engineMs += engine;
        decodeMs += decode;
        state.SetIterationTime((engine + decode) / 1000.0);
    }
    const auto runs = double(state.iterations());
    state.counters["engine_ms"] = engineMs / runs;
    state.counters["decode_ms"] = decodeMs / runs;
    state.counters["engine_over_node"] = engineMs / nodeMs;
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
