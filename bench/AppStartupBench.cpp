// Start-up of a document window: from nothing to the window's first paint, for an untitled
// project and for a project file of 1,000 nodes (read, decoded and shown), and the resident
// memory once that project's window is open and idle.
#include "app/MainWindowController.h"
#include "documents/ProjectFileEntry.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

using namespace ulvo;

class BenchStepNode : public Node
{
public:
    explicit BenchStepNode(Token token) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    }
    NodeType nodeType() const override { return NodeType::Hash; }
};

QByteArray thousandNodeDocument()
{
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<BenchStepNode>(); });
    Project project;
    std::shared_ptr<Node> previous;
    for (int i = 0; i < 1000; ++i) {
        auto node = NodeFactory::makeNode(NodeType::Hash);
        node->setCanvasOrigin(QPointF(40 + (i % 40) * 180, 40 + (i / 40) * 90));
        project.insert(node);
        if (previous && i % 10 != 0) {
            if (auto link = Link::make(previous->ports().at(1), node->ports().at(0)))
                project.appendLink(link.value());
        }
        previous = node;
    }
    auto container = UlvoDocumentFormat::makeContainer(project, false);
    return UlvoDocumentFormat::encodeProject(container.value(), std::nullopt).value();
}

// Waits for the first paint of the window.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

std::unique_ptr<MainWindowController> showAndPaint(std::shared_ptr<Project> project,
                                                   QUndoStack &undoStack)
{
    auto window = std::make_unique<MainWindowController>(std::move(project), &undoStack);
    FirstPaint paint;
    window->installEventFilter(&paint);
    window->show();
    while (!paint.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    window->removeEventFilter(&paint);
    return window;
}

std::shared_ptr<Project> decode(const QByteArray &bytes)
{
    auto container = UlvoDocumentFormat::decodeContainer(bytes, std::nullopt);
    return makeProject(*container.value().data);
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_UntitledWindowFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QUndoStack undoStack;
        auto window = showAndPaint(std::make_shared<Project>(), undoStack);
        benchmark::DoNotOptimize(window.get());
    }
}
BENCHMARK(BM_UntitledWindowFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ThousandNodeProjectFirstPaint(benchmark::State &state)
{
    const QByteArray bytes = thousandNodeDocument();
    double resident = 0;
    for (auto _ : state) {
        QUndoStack undoStack;
        auto window = showAndPaint(decode(bytes), undoStack);
        state.PauseTiming();
        QApplication::processEvents();
        resident = residentMegabytes();
        state.ResumeTiming();
    }
    state.counters["idle_resident_MB"] = resident;
}
BENCHMARK(BM_ThousandNodeProjectFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
