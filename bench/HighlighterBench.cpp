// Highlighting a generated 1 MB JSON text: a full round trip through the ulvo-highlighter service
// (frame out, fresh virtual machine, tokenizing, token records back) against node running the
// same library and glue in one warm process. The second case reports the service's mean time
// divided by node's as "service_over_node" (below 1: the service is faster).

#include "editor/HighlightServiceConnection.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

namespace {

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

const QString &json()
{
    static const QString text = generatedJson();
    return text;
}

double g_serviceMeanMs = 0;

void BM_HighlightJson1MB_Service(benchmark::State &state)
{
    ulvo::HighlightServiceConnection connection(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    qint64 running = 0;
    connection.runningOperations([&](qint64 n) { running = n; }); // starts the process
    size_t tokens = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        connection.highlight(json(), QStringLiteral("json"),
                             [&](ulvo::HighlightTokens t) { tokens = t.size(); });
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    if (tokens == 0)
        state.SkipWithError("the service returned no tokens");
    g_serviceMeanMs = totalMs / double(state.iterations());
    state.counters["tokens"] = double(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * json().size() * 2);
}
BENCHMARK(BM_HighlightJson1MB_Service)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HighlightJson1MB_Node(benchmark::State &state)
{
    QTemporaryFile file;
    if (!file.open() || file.write(json().toUtf8()) < 0 || !file.flush()) {
        state.SkipWithError("cannot write the text for node");
        return;
    }
    const int runs = 10;
    QProcess node;
    node.start(QStringLiteral(ULVO_NODE),
               {QStringLiteral(ULVO_PRISM_NODE_BENCH), QStringLiteral(ULVO_PRISM_DIR),
                QStringLiteral(ULVO_TOKEN_SCRIPT), QStringLiteral(ULVO_GLUE_SCRIPT),
                file.fileName(), QStringLiteral("json"), QString::number(runs)});
    if (!node.waitForFinished(300000) || node.exitCode() != 0) {
        state.SkipWithError("node failed");
        return;
    }
    const QJsonArray times = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    double totalMs = 0;
    qsizetype i = 0;
    for (auto _ : state) {
        const double ms = times.at(i++ % times.size()).toDouble();
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double nodeMeanMs = totalMs / double(state.iterations());
    if (g_serviceMeanMs > 0 && nodeMeanMs > 0)
        state.counters["service_over_node"] = g_serviceMeanMs / nodeMeanMs;
}
BENCHMARK(BM_HighlightJson1MB_Node)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
