#include "graph/Node.h"
#include "graph/Project.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputWorkers.h"
#include "output/viewer/TextViewOutputController.h"
#include "records/Document.h"
#include "records/DocumentPayload.h"
#include "records/Media.h"
#include "records/MediaPayload.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// A response body of `bytes` of JSON as a server sends it: one line of records.
QString jsonBody(qsizetype bytes)
{
    QString body = QStringLiteral("[");
    body.reserve(bytes + 256);
    for (int i = 0; body.size() < bytes; ++i) {
        if (i)
            body += QLatin1Char(',');
        body += QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"alpha\",\"beta\"],"
                               "\"active\":%2,\"score\":%3,\"owner\":{\"login\":\"user%1\"}}")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(i * 0.25);
    }
    body += QLatin1Char(']');
    return body;
}

// Resident memory in bytes, from /proc.
double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

class SourceNode : public ulvo::Node
{
public:
    explicit SourceNode(Token token) : Node(token)
    {
        addPort(ulvo::PortType::Body, {ulvo::PortMessageType::Document},
                ulvo::PortDirection::output, 8);
    }
};

// Prints `payload`, `bytes` of JSON, as an Out node would, with a 10 ms heartbeat on the main
// thread that measures its own lateness: the longest stall, when the first lines show, when the
// block is in and marked uncoloured (it is over the highlighting limit), and resident memory: its
// growth, and the process's own before, after and at its peak (the growth alone also counts what
// the allocator gave back before the print).
void printJson(benchmark::State &state, const std::shared_ptr<const ulvo::PayloadType> &payload,
               qsizetype bytes)
{
    if (!payload) {
        state.SkipWithError("could not write the body file");
        return;
    }
    const auto node = ulvo::Node::make<SourceNode>();
    node->setId(QStringLiteral("abc123"));
    for (auto _ : state) {
        ulvo::TextViewOutputController viewer;
        viewer.resize(900, 700);
        viewer.show();
        QEventLoop loop;
        QElapsedTimer clock;
        double longestStall = 0;
        // Before the first lines the main thread has nothing to do: what it waits then is the
        // machine's own noise.
        double idleStall = 0;
        double firstLines = -1;
        double done = -1;
        double peak = residentBytes();
        const double before = peak;
        qint64 last = 0;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, double(now - last - 10));
            if (firstLines < 0)
                idleStall = std::max(idleStall, double(now - last - 10));
            last = now;
            peak = std::max(peak, residentBytes());
            if (firstLines < 0 && viewer.textStorage()->length() > 1000)
                firstLines = double(now);
            if (done < 0 && !viewer.isPrinting() && !viewer.highlighter()->isBusy()) {
                done = double(now);
                loop.quit();
            }
        });
        clock.start();
        heartbeat.start();
        viewer.runWillStart();
        viewer.printMessage(payload, node->ports().first(), nullptr);
        viewer.runDidFinish();
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        // What the viewer hands to workers to free is freed a moment later.
        ulvo::outputWorkers().waitForDone();
        const double after = residentBytes();
        state.counters["longest_stall_ms"] = longestStall;
        state.counters["idle_stall_ms"] = idleStall;
        state.counters["first_lines_ms"] = firstLines;
        state.counters["printed_and_marked_ms"] = done;
        state.counters["rss_growth_x_body"] = (after - before) / double(bytes);
        state.counters["rss_peak_growth_x_body"] = (peak - before) / double(bytes);
        state.counters["rss_before_mb"] = before / 1048576.0;
        state.counters["rss_after_mb"] = after / 1048576.0;
        state.counters["rss_peak_mb"] = peak / 1048576.0;
        state.counters["output_chars"] = double(viewer.textStorage()->length());
    }
}

// A JSON body of the argument's megabytes (50 is the size that counts): one line of records.
void BM_OutputViewerPrintsJson(benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    printJson(state,
              std::make_shared<ulvo::DocumentPayload>(ulvo::Document(
                  ulvo::DocumentLang::JSON, jsonBody(bytes), ulvo::StringEncoding::utf8)),
              bytes);
}
BENCHMARK(BM_OutputViewerPrintsJson)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// A JSON response body of the argument's KiB that formats to hundreds of millions of characters:
// 31 arrays nested in each other, the innermost holding the digit 0 over and over, so each digit
// becomes a line indented 31 levels (63.5 times its two bytes). 3800 KiB, the size that counts,
// formats to 247 million characters, just under the formatter's ceiling of 250 million; 2048 KiB
// to 133 million. Run it pinned to one core too: the formatter's worker then shares that core
// with the main thread.
void BM_OutputViewerPrintsDeepJson(benchmark::State &state)
{
    constexpr int depth = 31;
    const qsizetype bytes = state.range(0) * 1024;
    const qsizetype digits = (bytes - 2 * depth + 1) / 2;
    QByteArray body = QByteArray("[").repeated(depth);
    body += QByteArray("0,").repeated(digits - 1);
    body += "0" + QByteArray("]").repeated(depth);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("body"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
        state.SkipWithError("could not write the body file");
        return;
    }
    file.close();
    printJson(state,
              std::make_shared<ulvo::MediaPayload>(std::make_shared<ulvo::Media>(
                  std::nullopt, QStringLiteral("application/json"), QUrl::fromLocalFile(path),
                  std::nullopt, body.size())),
              body.size());
}
BENCHMARK(BM_OutputViewerPrintsDeepJson)
    ->Arg(2048)
    ->Arg(3800)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
