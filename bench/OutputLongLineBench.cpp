// Bodies of one long line in the Output pane: a text body of one line (16 MiB is the size that
// counts) and a JSON record holding a Base64 string (256 KiB is the one that counts), printed as
// an Out node prints a response body and highlighted by the highlighter service, with a 10 ms
// heartbeat on the main thread that measures its own lateness. Goals: the first screen within
// 1 s and no main-thread stall over 50 ms while it is printed. What a user does next is timed
// too: scroll to the end, turn wrapping off, Select All of the block and Copy (until the
// clipboard holds all of it), wrapping on, each with the longest stall it causes. The smaller
// bodies compare with viewers that laid a line out whole, which took minutes for 1 MiB. A
// minified page of 1.1 MB, one line of hundreds of thousands of highlight spans, has the same
// goal for its highlighting (longest_stall_highlighting_ms) once it is printed.
#include "editor/HighlightServiceManager.h"
#include "graph/Node.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/OutputWorkers.h"
#include "output/viewer/TextViewOutputController.h"
#include "records/GlobalSettings.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "records/OptionHolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class SourceNode : public ulvo::Node
{
public:
    explicit SourceNode(Token token) : Node(token)
    {
        addPort(ulvo::PortType::Body, {ulvo::PortMessageType::Document},
                ulvo::PortDirection::output, 8);
    }
};

// Printable bytes with no break and no blank, as Base64 is.
QByteArray base64Bytes(qsizetype bytes)
{
    QByteArray raw(bytes * 3 / 4 + 3, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &c : raw) {
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 16);
    }
    return raw.toBase64().left(bytes);
}

std::shared_ptr<const ulvo::PayloadType>
responseBody(const QTemporaryDir &folder, const QByteArray &bytes, const QString &contentType)
{
    const QString path = folder.filePath(QStringLiteral("body"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    file.close();
    return std::make_shared<ulvo::MediaPayload>(std::make_shared<ulvo::Media>(
        std::nullopt, contentType, QUrl::fromLocalFile(path), std::nullopt, bytes.size()));
}

// Runs the main thread's event loop until `done` holds (checked at every heartbeat), recording
// the longest lateness of a 10 ms heartbeat meanwhile. Returns the milliseconds it took (-1 when
// it timed out).
class Watch
{
public:
    template <typename Done> double runUntil(Done done, int timeoutMilliseconds = 600000)
    {
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last = 0;
        double finished = -1;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            lateness = double(now - last - 10);
            longestStall = std::max(longestStall, lateness);
            if (idle && idle())
                idleStall = std::max(idleStall, double(now - last - 10));
            last = now;
            if (done(double(now))) {
                finished = double(now);
                loop.quit();
            }
        });
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        clock.start();
        heartbeat.start();
        loop.exec();
        return finished;
    }
    double longestStall = 0;
    // The lateness of the heartbeat that is calling `done`.
    double lateness = 0;
    // While this holds the main thread has nothing to do: what it waits then is the machine's
    // own noise.
    std::function<bool()> idle;
    double idleStall = 0;
};

// Prints `payload` through the normal path and measures the first screen (the first heartbeat
// after the text view painted with the block's text in it), the longest stall until the block
// is in and highlighted, and then the time and the longest stall of each thing a user does next:
// scroll to the end, turn wrapping off, select the whole block and copy it, turn wrapping on.
void printAndUse(benchmark::State &state, const std::shared_ptr<const ulvo::PayloadType> &payload,
                 qsizetype bodyBytes)
{
    if (!payload) {
        state.SkipWithError("could not write the body file");
        return;
    }
    ulvo::GlobalSettings::shared().options()->setBool(
        true, ulvo::globaloptions::kGlobalCopySelectAllActiveBlock);
    const auto service = std::make_shared<ulvo::HighlightServiceManager>(
        QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    const auto node = ulvo::Node::make<SourceNode>();
    node->setId(QStringLiteral("abc123"));
    for (auto _ : state) {
        ulvo::TextViewOutputController viewer;
        viewer.highlighter()->setHighlightFunction(
            [service](const QString &text, const QString &language) {
                return service->highlight(text, language);
            });
        viewer.resize(900, 700);
        viewer.show();
        ulvo::OutputTextView *view = viewer.textView();

        // The paint that shows the block's first characters is over by the next heartbeat.
        bool paintedBlock = false;
        struct PaintSpy : QObject
        {
            std::function<void()> onPaint;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    onPaint();
                return false;
            }
        } spy;
        spy.onPaint = [&] {
            const auto &blocks = viewer.textStorage()->printedBlocks();
            if (!blocks.empty() && viewer.textStorage()->length() > blocks.front().start + 100)
                paintedBlock = true;
        };
        view->viewport()->installEventFilter(&spy);

        Watch printing;
        printing.idle = [&] { return viewer.textStorage()->printedBlocks().empty(); };
        double firstScreen = -1;
        // A beat that follows one where everything was printed measures a stall of highlighting:
        // its request goes to the service and comes back well after the last slice of text.
        bool wasPrinted = false;
        double highlightingStall = 0;
        viewer.runWillStart();
        viewer.printMessage(payload, node->ports().first(), nullptr);
        viewer.runDidFinish();
        const double printed = printing.runUntil([&](double now) {
            if (firstScreen < 0 && paintedBlock)
                firstScreen = now;
            if (wasPrinted)
                highlightingStall = std::max(highlightingStall, printing.lateness);
            wasPrinted = !viewer.isPrinting();
            return firstScreen >= 0 && !viewer.isPrinting() && !viewer.highlighter()->isBusy();
        });
        view->viewport()->removeEventFilter(&spy);

        // What a user does next, a step per heartbeat: a step's time runs to the next
        // heartbeat, so it holds the paint that the step causes.
        QScrollBar *bar = view->verticalScrollBar();
        const std::vector<std::pair<std::string, std::function<void()>>> steps{
            {"scroll_to_end_ms", [&] { bar->setValue(bar->maximum()); }},
            {"unwrap_ms", [&] { viewer.setWrapping(false); }},
            {"select_block_and_copy_ms",
             [&] {
                 QTextCursor cursor = view->textCursor();
                 cursor.setPosition(viewer.textStorage()->printedBlocks().front().start);
                 view->setTextCursor(cursor);
                 QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
                 QApplication::sendEvent(view, &selectAll);
                 QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
                 QApplication::sendEvent(view, &copy);
             }},
            {"wrap_ms", [&] { viewer.setWrapping(true); }},
        };
        Watch using_;
        size_t step = 0;
        QElapsedTimer stepClock;
        std::vector<double> stepTimes;
        // The longest stall from a step until the next one starts.
        std::vector<double> stepStalls(steps.size(), 0);
        using_.runUntil([&](double) {
            if (step > 0)
                stepStalls[step - 1] = std::max(stepStalls[step - 1], using_.lateness);
            // A long copy is read while the event loop runs: its step lasts until the clipboard
            // holds all of it.
            if (viewer.textStorage()->isCopying())
                return false;
            if (step > 0)
                stepTimes.push_back(double(stepClock.elapsed()));
            if (step == steps.size())
                return true;
            stepClock.start();
            steps[step++].second();
            return false;
        });
        const QString copied = QApplication::clipboard()->text();

        ulvo::outputWorkers().waitForDone();
        state.counters["first_screen_ms"] = firstScreen;
        state.counters["printed_and_highlighted_ms"] = printed;
        state.counters["longest_stall_printing_ms"] = printing.longestStall;
        state.counters["longest_stall_highlighting_ms"] = highlightingStall;
        state.counters["idle_stall_ms"] = printing.idleStall;
        state.counters["longest_stall_using_ms"] = using_.longestStall;
        for (size_t i = 0; i < stepTimes.size(); ++i) {
            state.counters[steps[i].first] = stepTimes[i];
            state.counters[steps[i].first.substr(0, steps[i].first.size() - 3) + "_stall_ms"] =
                stepStalls[i];
        }
        // The whole block, as the storage gives it back.
        const auto &block = viewer.textStorage()->printedBlocks().front();
        state.counters["copied_whole_block"] =
            copied == viewer.textStorage()->text(block.start, block.length) ? 1 : 0;
        state.counters["copied_chars"] = double(copied.size());
        state.counters["body_bytes"] = double(bodyBytes);
    }
}

// A text body of the argument's KiB on one line.
void BM_OutputViewerOneLineBody(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray bytes = base64Bytes(state.range(0) * 1024);
    printAndUse(state, responseBody(folder, bytes, QStringLiteral("text/plain")), bytes.size());
}
BENCHMARK(BM_OutputViewerOneLineBody)
    ->Arg(64)
    ->Arg(256)
    ->Arg(16 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// `{"id":1,"data":"<Base64 of the argument's KiB>"}` as a JSON response body: prettified, so
// the Base64 string is one line of its own, and highlighted.
void BM_OutputViewerBase64Json(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray bytes = "{\"id\":1,\"data\":\"" + base64Bytes(state.range(0) * 1024) + "\"}";
    printAndUse(state, responseBody(folder, bytes, QStringLiteral("application/json")),
                bytes.size());
}
BENCHMARK(BM_OutputViewerBase64Json)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A minified page as a text/html response body: 1.1 MB of markup on one line, `<p>x</p>` over
// and over (the argument 0) or `<div>` nested as deep as it goes and closed again (1). Nearly
// every character is in a token, some in two or three: hundreds of thousands of spans for one
// line, which the highlighter colours piece by piece of it.
void BM_OutputViewerDenseMarkup(benchmark::State &state)
{
    constexpr qsizetype bytes = 1100 * 1000;
    QByteArray body;
    if (state.range(0) == 0) {
        body = QByteArray("<p>x</p>").repeated(bytes / 8);
    } else {
        const qsizetype depth = bytes / 11;
        body = QByteArray("<div>").repeated(depth) + QByteArray("</div>").repeated(depth);
    }
    QTemporaryDir folder;
    printAndUse(state, responseBody(folder, body, QStringLiteral("text/html")), body.size());
}
BENCHMARK(BM_OutputViewerDenseMarkup)
    ->ArgName("nested")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
