/*
 * Drives real picker widgets and reports times taken by hand with a QElapsedTimer. One benchmark
 * keeps a single picker open and changes its filter text; the other builds, shows and closes a
 * panel per iteration, using an event filter to learn when it was painted. Both register the node
 * families before creating any picker.
 */
#include "app/NodeFamilies.h"
#include "output/docs/DocResources.h"
#include "picker/KBNScollectionView.h"
#include "picker/NodePickerCollectionController.h"
#include "picker/NodePickerWindowController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <mutex>

// The picker's goals: a keystroke in the filter field is answered within 5 ms over every kind and
// 1,000 snippets, and the picker with 200 snippets is painted within 100 ms of being opened.

namespace {

void useShippedKinds()
{
    // Either benchmark may run first or alone, so both call this and the flag keeps the
    // registration to one per process.
    static std::once_flag once;
    std::call_once(once, [] {
        ulvo::registerNodeFamilies();
        ulvo::DocResources::setFolders(QStringLiteral(ULVO_RESOURCES_DIR "/doc"),
                                       QStringLiteral(ULVO_RESOURCES_DIR "/examples"));
    });
}

QList<ulvo::PickerSnippet> makeSnippets(int count)
{
    QList<ulvo::PickerSnippet> snippets;
    for (int i = 0; i < count; ++i) {
        snippets.append({QStringLiteral("Snippet %1 of the team's calls").arg(i),
                         QStringLiteral("Calls **endpoint %1** and checks the answer.").arg(i),
                         QStringLiteral("team api call%1").arg(i),
                         QStringLiteral("/snippets/snippet-%1.ulvosnippet").arg(i)});
    }
    return snippets;
}

// Quits `loop` at the first paint of the watched widget.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QEventLoop &loop) : m_loop(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // The filter sees the paint event before the widget handles it. A zero timer delays
            // the quit until control is back in the event loop, so the measured time includes the
            // painting itself.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

// One keystroke: the field's text grows by a letter (or is cleared), the list is filtered and
// the view repaints.
void BM_PickerFilterKeystroke(benchmark::State &state)
{
    useShippedKinds();
    const QList<ulvo::PickerSnippet> snippets = makeSnippets(1000);
    ulvo::NodePickerCollectionController picker(QStringLiteral("bench"));
    // The provider captures the list by reference; declared before the picker, the list is
    // destroyed after it.
    picker.setSnippetProvider([&snippets] { return snippets; });
    picker.resize(720, 520);
    picker.show();
    QCoreApplication::processEvents();
    const QStringList typed = {QStringLiteral("r"),       QStringLiteral("re"),
                               QStringLiteral("req"),     QStringLiteral("requ"),
                               QStringLiteral("reque"),   QStringLiteral("reques"),
                               QStringLiteral("request"), QString(),
                               QStringLiteral("c"),       QStringLiteral("ca"),
                               QStringLiteral("cal"),     QStringLiteral("call")};
    qsizetype step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Neighbouring entries differ, also where the list wraps from "call" to "r", so each step
        // really changes the text. The 48 iterations make four passes over the 12 entries.
        picker.filterTextField()->setText(typed[step++ % typed.size()]);
        // repaint() paints before it returns, which keeps the drawing inside the measured time;
        // update() would only schedule it.
        picker.collectionView()->viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PickerFilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(48);

void BM_PickerOpenWith200Snippets(benchmark::State &state)
{
    useShippedKinds();
    const QList<ulvo::PickerSnippet> snippets = makeSnippets(200);
    QWidget documentWindow;
    documentWindow.resize(1000, 700);
    documentWindow.show();
    for (auto _ : state) {
        QEventLoop loop;
        FirstPaint watcher(loop);
        QElapsedTimer clock;
        // The clock starts before construction, so building the panel counts towards opening it.
        clock.start();
        auto *panel =
            new ulvo::NodePickerWindowController(QStringLiteral("bench"), &documentWindow);
        panel->picker()->setSnippetProvider([&snippets] { return snippets; });
        panel->picker()->collectionView()->viewport()->installEventFilter(&watcher);
        panel->show();
        // Ends the wait after five seconds if no paint arrives; the check below then reports an
        // error instead of hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!watcher.painted)
            loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!watcher.painted)
            state.SkipWithError("the picker was never painted");
        panel->close();
        // Carries out deletions that closing left pending, so they don't pile up across
        // iterations. The iteration's time is already recorded and doesn't include this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PickerOpenWith200Snippets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
