/*
 * Times two steps of the documentation viewer with its own clock: from asking for the help window
 * to its first paint, and the call that puts a node page's text in the viewer. Both cases share a
 * one-time setup and clear the page cache before the clock starts. The first waits in a nested
 * event loop that an event filter or a timeout ends; the second checks the document as soon as the
 * call returns.
 */
#include "app/NodeFamilies.h"
#include "output/docs/DocResources.h"
#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "output/docs/HelpWindowController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTextBrowser>
#include <QTimer>

#include <mutex>

// The documentation's goals: the help window paints the index within 200 ms of being asked for,
// and a node page's text is in the viewer within 100 ms. Each case starts without kept pages, as
// the first visit of a session does.

namespace {

void useSourceDocs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ulvo::registerNodeFamilies();
        ulvo::DocResources::setFolders(QStringLiteral(ULVO_RESOURCES_DIR "/doc"),
                                       QStringLiteral(ULVO_RESOURCES_DIR "/examples"));
    });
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
            // The filter runs before the widget handles the paint, so the quit is queued: the loop
            // ends only after this event has been delivered.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

void BM_HelpWindowFirstPaintOfIndex(benchmark::State &state)
{
    useSourceDocs();
    for (auto _ : state) {
        ulvo::DocumentableDocController::clearPageCache();
        QEventLoop loop;
        FirstPaint watcher(loop);
        QElapsedTimer clock;
        clock.start();
        ulvo::HelpWindowController *window = ulvo::HelpWindowController::showWindow();
        window->docController()->textView()->viewport()->installEventFilter(&watcher);
        // With no paint in 5 s the loop still ends and the pass is reported as an error. The loop
        // is the timer's context, so a leftover timeout cannot reach the next pass's loop.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!watcher.painted)
            loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!watcher.painted)
            state.SkipWithError("the index was never painted");
        window->close();
        // No event loop is running here, so deletions deferred by closing are carried out by hand,
        // outside the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_HelpWindowFirstPaintOfIndex)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_NodePageText(benchmark::State &state)
{
    useSourceDocs();
    ulvo::DocumentableDocController viewer;
    viewer.resize(760, 900);
    viewer.show();
    const auto request = *ulvo::DocSitemap::shared().page(QStringLiteral("/index/nodes/request"));
    const auto client = *ulvo::DocSitemap::shared().page(QStringLiteral("/index/nodes/client"));
    bool toRequest = true;
    for (auto _ : state) {
        ulvo::DocumentableDocController::clearPageCache();
        QElapsedTimer clock;
        clock.start();
        viewer.setDocumentable(toRequest ? request : client);
        const bool shown = !viewer.textView()->document()->isEmpty();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown)
            state.SkipWithError("the node page showed no text");
        // Alternating makes each pass a change of page: 20 passes show each page ten times.
        toRequest = !toRequest;
    }
}
BENCHMARK(BM_NodePageText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
