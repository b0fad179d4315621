// The code editor on big texts: a pretty-printed 5 MB JSON, the same data minified into one 5 MB
// line, and a 1 MB JavaScript file with block comments, each highlighted by the real service.
// Counters per text:
//   first_paint_ms     from setting the text to the end of the first paint;
//   highlighted_ms     from setting the text until no highlight request is pending;
//   typing_stall_ms, caret_stall_ms, scroll_stall_ms
//                      the longest lateness of a 10 ms heartbeat on the main thread while 20
//                      characters are typed, the caret moves 40 times, and the view scrolls
//                      through the text in 40 steps (goal: under 50 ms).

#include "Heartbeat.h"
#include "editor/HighlightServiceManager.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "records/GlobalSettings.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

using namespace ulvo;

namespace {

// QString::arg fills every occurrence of the lowest-numbered placeholder, so the first argument
// supplies both the id and the name. Item 3 gets price 3.75 and active true in either layout; only
// the whitespace differs.
QString jsonItem(int i, bool pretty)
{
    return pretty
               ? QStringLiteral("  {\n    \"id\": %1,\n    \"name\": \"item %1\",\n    \"price\": "
                                "%2,\n    \"tags\": [\"a\", \"b\"],\n    \"active\": %3\n  }")
                     .arg(i)
                     .arg(i * 1.25)
                     .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
               : QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"price\":%2,\"tags\":[\"a\","
                                "\"b\"],\"active\":%3}")
                     .arg(i)
                     .arg(i * 1.25)
                     .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
}

// The size is a lower limit in UTF-16 units: whole items are added until the text reaches it, so
// the JSON stays valid and runs slightly over. The reserve leaves room for that last item.
QString json(bool pretty, qsizetype size)
{
    QString text = QStringLiteral("[");
    text.reserve(size + 256);
    for (int i = 0; text.size() < size; ++i) {
        // The separator goes before every item but the first, so no comma is left dangling before
        // the closing bracket.
        if (i)
            text += pretty ? QStringLiteral(",\n") : QStringLiteral(",");
        else if (pretty)
            text += u'\n';
        text += jsonItem(i, pretty);
    }
    return text + (pretty ? QStringLiteral("\n]\n") : QStringLiteral("]"));
}

// Adds whole functions until the size is reached, so no comment or brace is left open at the end.
// The number in each name keeps the functions distinct.
QString javascript(qsizetype size)
{
    QString text;
    text.reserve(size + 512);
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral("/*\n * Computes the total of order %1.\n * Items are summed in "
                               "order; discounts apply last.\n */\nfunction total%1(order) {\n"
                               "  let sum = 0;\n  for (const item of order.items) {\n"
                               "    sum += item.price * item.count; // running total\n  }\n"
                               "  return sum - (order.discount ?? 0);\n}\n\n")
                    .arg(i);
    }
    return text;
}

// Waits while running the event loop. A plain sleep would hold up the heartbeat's timer itself and
// be counted as a stall.
void spin(int ms)
{
    QTest::qWait(ms);
}

void runEditor(benchmark::State &state, const QString &text, DocumentLang language)
{
    GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                  globaloptions::kEditorTheme);
    // One service serves every iteration; the provider lambda below shares its ownership.
    auto service =
        std::make_shared<HighlightServiceManager>(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    service->isBusy(); // starts the service before the clock runs
    for (auto _ : state) {
        std::unique_ptr<EditorView> view(EditorView::makeCodeEditorView());
        auto *manager = new EditorManager(language, view.get());
        manager->highlighter().setServiceProvider([service] { return service->service(); });
        view->resize(900, 700);
        view->show();
        // Lets the events of showing the window run first, so they stay out of the first paint's
        // time.
        QTest::qWait(20);

        QElapsedTimer clock;
        clock.start();
        view->setPlainText(text);
        // repaint() paints before it returns, where update() would only queue a paint and the
        // clock would be read too early.
        view->repaint();
        const double firstPaint = double(clock.elapsed());
        Heartbeat heartbeat;
        // Waiting here keeps the first highlighting out of the stall figures, as the heartbeat is
        // not started yet. After ten minutes the steps below run anyway.
        const bool done =
            QTest::qWaitFor([&] { return !manager->highlighter().hasPendingRequests(); }, 600000);
        const double highlighted = double(clock.elapsed());

        view->setFocus();
        // Typing starts in the middle of the text; the wait lets the work of the jump finish
        // before the heartbeat starts.
        view->restoreCursor(int(text.size() / 2), true);
        spin(50);
        heartbeat.start();
        // Each wait lets a late tick fire: a key that blocks the thread for 60 ms right after a
        // tick shows as 50 ms of lateness.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(view.get(), Qt::Key_A);
            spin(20);
        }
        const qint64 typing = heartbeat.stop();

        heartbeat.start();
        for (int i = 0; i < 40; ++i) {
            // Two steps down, then two to the right, over and over: 20 of each.
            QTest::keyClick(view.get(), i % 4 < 2 ? Qt::Key_Down : Qt::Key_Right);
            spin(10);
        }
        const qint64 caret = heartbeat.stop();

        heartbeat.start();
        QScrollBar *bar = view->verticalScrollBar();
        for (int i = 1; i <= 40; ++i) {
            // Multiplying before dividing keeps the steps even and ends exactly at the maximum:
            // 1000 gives 25, 50, up to 1000. The maximum is read anew at each step, so a range
            // that changes meanwhile is followed.
            bar->setValue(bar->maximum() * i / 40);
            spin(10);
        }
        const qint64 scroll = heartbeat.stop();

        state.counters["first_paint_ms"] = firstPaint;
        // -1 marks a text whose highlighting did not finish in time.
        state.counters["highlighted_ms"] = done ? highlighted : -1;
        state.counters["typing_stall_ms"] = double(typing);
        state.counters["caret_stall_ms"] = double(caret);
        state.counters["scroll_stall_ms"] = double(scroll);
    }
}

void BM_Editor_PrettyJson5MB(benchmark::State &state)
{
    runEditor(state, json(true, 5 * 1024 * 1024), DocumentLang::JSON);
}
// The reported time of an iteration includes all the fixed waits, so the counters are the figures
// to read. They keep the last iteration's values only.
BENCHMARK(BM_Editor_PrettyJson5MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Editor_MinifiedJson5MB(benchmark::State &state)
{
    runEditor(state, json(false, 5 * 1024 * 1024), DocumentLang::JSON);
}
BENCHMARK(BM_Editor_MinifiedJson5MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Editor_JavaScript1MB(benchmark::State &state)
{
    runEditor(state, javascript(1024 * 1024), DocumentLang::Javascript);
}
BENCHMARK(BM_Editor_JavaScript1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
