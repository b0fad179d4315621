#include "Heartbeat.h"
#include "editor/EditorTheme.h"
#include "graph/Node.h"
#include "output/viewer/TextViewOutputController.h"
#include "records/Document.h"
#include "records/DocumentPayload.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Markdown of about `bytes`: headings, emphasis, code, links and list items, so nearly every
// line holds runs in several named colours.
QString markdownBody(qsizetype bytes)
{
    QString body;
    body.reserve(bytes + 256);
    for (int i = 0; body.size() < bytes; ++i)
        body += QStringLiteral("## Section %1\n\nSome *emphasis* and **bold** text with `code` and "
                               "[a link](https://example.test/%1).\n\n- an item\n- another\n\n")
                    .arg(i);
    return body;
}

class ThemeSourceNode : public ulvo::Node
{
public:
    explicit ThemeSourceNode(Token token) : Node(token)
    {
        addPort(ulvo::PortType::Body, {ulvo::PortMessageType::Document},
                ulvo::PortDirection::output, 8);
    }
};

// Prints rendered markdown of the argument's megabytes in a light theme, then switches to a dark
// one: the longest stall of the main thread's 10 ms heartbeat while every named colour of the
// printed text is resolved again, and how long that takes in all.
void BM_OutputViewerSwitchesTheme(benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    const auto payload = std::make_shared<ulvo::DocumentPayload>(ulvo::Document(
        ulvo::DocumentLang::MarkDown, markdownBody(bytes), ulvo::StringEncoding::utf8));
    const auto node = ulvo::Node::make<ThemeSourceNode>();
    node->setId(QStringLiteral("abc123"));
    for (auto _ : state) {
        state.PauseTiming();
        ulvo::TextViewOutputController viewer;
        viewer.applyTheme(ulvo::EditorTheme::lightEditorTheme());
        viewer.resize(900, 700);
        viewer.show();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!viewer.isPrinting() && !viewer.isRecolouring())
                loop.quit();
        });
        poll.start();
        viewer.runWillStart();
        viewer.printMessage(payload, node->ports().first(), nullptr);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        // What printing left for the event loop (laying out and drawing the shown lines) is
        // done before the switch.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        // The machine's own noise: the lateness of the heartbeat with nothing to do.
        ulvo::Heartbeat idle;
        idle.start();
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        state.counters["idle_stall_ms"] = double(idle.stop());
        state.ResumeTiming();

        ulvo::Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        viewer.applyTheme(ulvo::EditorTheme::darkEditorTheme());
        loop.exec();
        state.counters["longest_stall_ms"] = double(heartbeat.stop());
        state.counters["recoloured_ms"] = double(clock.elapsed());
        state.counters["output_chars"] = double(viewer.textStorage()->length());
    }
}
BENCHMARK(BM_OutputViewerSwitchesTheme)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
