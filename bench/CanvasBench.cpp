// The canvas on a generated project of 1,000 nodes and 1,500 links: building the scene,
// repainting the whole view at 100 % and at the smallest zoom (25 %, where every node is in
// view), select all, one drag step of 100 selected nodes, and deleting them and undoing that.
// Goal: each under 16 ms except building the scene; a frame at 25 % at most 8 ms.
//
// Opening and closing a canvas pane on projects of 1,000 and 10,000 nodes whose 1.5 links per
// node join random nodes anywhere on the canvas (long links across it). Goal: both grow at most
// linearly with the node count; 10,000 nodes open in under 2 s and close in under 0.5 s.

#include "canvas/CanvasHost.h"
#include "canvas/CanvasZoom.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSet>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <unistd.h>

using namespace ulvo;

namespace {

constexpr int nodeCount = 1000;
constexpr int linkCount = 1500;
constexpr int draggedCount = 100;

class CanvasBenchNode : public Node
{
public:
    explicit CanvasBenchNode(Token token) : Node(token)
    {
        input = addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        aux = addPort(PortType::Aux, {PortMessageType::Document}, PortDirection::input, 64);
        output = addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    }
    std::shared_ptr<Port> input;
    std::shared_ptr<Port> aux;
    std::shared_ptr<Port> output;
};

// Nodes on a 40 × 25 grid, 200 points apart across and 120 down, each linked (into one of its two
// inputs) from a node nearby: to its right in its own row or up to two columns aside in the next
// two rows. Links only run to a later node, so there is no cycle.
std::shared_ptr<Project> generatedProject()
{
    constexpr int columns = 40;
    std::mt19937 random(20261213);
    auto project = std::make_shared<Project>();
    std::vector<std::shared_ptr<CanvasBenchNode>> nodes;
    QList<std::shared_ptr<Node>> members;
    for (int i = 0; i < nodeCount; ++i) {
        auto node = Node::make<CanvasBenchNode>();
        node->setCanvasOrigin(QPointF(20 + (i % columns) * 200.0, 20 + (i / columns) * 120.0));
        nodes.push_back(node);
        members.append(node);
    }
    project->setNodes(members);
    QList<std::shared_ptr<Link>> links;
    QSet<std::pair<int, int>> taken;
    std::uniform_int_distribution<int> rowStep(0, 2);
    std::uniform_int_distribution<int> columnStep(-2, 2);
    for (int i = 0; links.size() < linkCount; i = (i + 1) % nodeCount) {
        const int row = i / columns + rowStep(random);
        const int column = i % columns + columnStep(random);
        const int to = row * columns + column;
        if (column < 0 || column >= columns || to <= i || to >= nodeCount ||
            taken.contains({i, to}))
            continue;
        taken.insert({i, to});
        const auto &target = links.size() % 2 ? nodes[to]->aux : nodes[to]->input;
        links.append(Link::make(nodes[i]->output, target).value());
    }
    project->setLinks(links);
    return project;
}

// A canvas pane shown offscreen on the generated project.
struct Pane
{
    Pane()
    {
        controller.resize(1400, 900);
        controller.show();
        QCoreApplication::processEvents();
        frame = QImage(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    QWidget *viewport() const { return controller.scroller()->viewport(); }
    // Every frame goes into the same image, as a window's frames go into its one backing store:
    // a fresh viewport-sized image per frame would time the allocator (which maps an image of
    // this size on its own under the program's settings), not the canvas.
    void repaint()
    {
        viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    void selectFirstNodes(int count)
    {
        QList<Selectable *> items;
        for (int i = 0; i < count; ++i)
            items.append(controller.canvas()->nodes().at(i));
        controller.canvas()->select(items, true);
    }
    void mouse(QEvent::Type type, const QPointF &scenePoint, Qt::MouseButtons buttons)
    {
        const QPoint at = controller.scroller()->mapFromScene(scenePoint);
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &event);
    }

    std::shared_ptr<Project> project = generatedProject();
    CanvasHost host;
    QUndoStack undo;
    MainController controller{project, host, &undo};
    QImage frame;
};

void BM_CanvasBuildScene(benchmark::State &state)
{
    Pane pane;
    for (auto _ : state) {
        pane.controller.setProject(pane.project);
        benchmark::DoNotOptimize(pane.controller.canvas()->nodes().size());
    }
}
BENCHMARK(BM_CanvasBuildScene)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaint(benchmark::State &state)
{
    Pane pane;
    const double magnification = state.range(0) / 100.0;
    pane.controller.scroller()->setMagnification(magnification);
    for (auto _ : state)
        pane.repaint();
    state.SetLabel("zoom " + std::to_string(state.range(0)) + "%");
}
BENCHMARK(BM_CanvasRepaint)
    ->Arg(100)
    ->Arg(int(canvaszoom::minimumMagnification * 100))
    ->Unit(benchmark::kMillisecond);

void BM_CanvasSelectAll(benchmark::State &state)
{
    Pane pane;
    for (auto _ : state) {
        pane.controller.action(MainController::Command::SelectAll)->trigger();
        state.PauseTiming();
        pane.controller.canvas()->clearSelection();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CanvasSelectAll)->Unit(benchmark::kMillisecond);

// One pointer move with 100 selected nodes under way, and the repaint it causes.
void BM_CanvasDragHundredNodesOneStep(benchmark::State &state)
{
    Pane pane;
    pane.selectFirstNodes(draggedCount);
    const QPointF start = pane.controller.canvas()->nodes().first()->frame().center();
    pane.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    bool right = true;
    for (auto _ : state) {
        pane.mouse(QEvent::MouseMove, start + QPointF(right ? 4 : 0, 0), Qt::LeftButton);
        right = !right;
        QCoreApplication::processEvents();
    }
    pane.mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
}
BENCHMARK(BM_CanvasDragHundredNodesOneStep)->Unit(benchmark::kMillisecond);

void BM_CanvasDeleteHundredNodes(benchmark::State &state)
{
    Pane pane;
    for (auto _ : state) {
        state.PauseTiming();
        pane.selectFirstNodes(draggedCount);
        state.ResumeTiming();
        pane.controller.action(MainController::Command::Delete)->trigger();
        state.PauseTiming();
        pane.undo.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CanvasDeleteHundredNodes)->Unit(benchmark::kMillisecond);

void BM_CanvasUndoDeleteHundredNodes(benchmark::State &state)
{
    Pane pane;
    for (auto _ : state) {
        state.PauseTiming();
        pane.selectFirstNodes(draggedCount);
        pane.controller.action(MainController::Command::Delete)->trigger();
        state.ResumeTiming();
        pane.undo.undo();
    }
}
BENCHMARK(BM_CanvasUndoDeleteHundredNodes)->Unit(benchmark::kMillisecond);

// `count` nodes on a grid 40 across, 200 points apart across and 120 down, with 1.5 links per
// node, each from a random node to a random later one (so no cycle): most links are long.
std::shared_ptr<Project> longLinkProject(int count)
{
    constexpr int columns = 40;
    std::mt19937 random(20261216);
    auto project = std::make_shared<Project>();
    std::vector<std::shared_ptr<CanvasBenchNode>> nodes;
    QList<std::shared_ptr<Node>> members;
    for (int i = 0; i < count; ++i) {
        auto node = Node::make<CanvasBenchNode>();
        node->setCanvasOrigin(QPointF(20 + (i % columns) * 200.0, 20 + (i / columns) * 120.0));
        nodes.push_back(node);
        members.append(node);
    }
    project->setNodes(members);
    QList<std::shared_ptr<Link>> links;
    QSet<std::pair<int, int>> taken;
    std::uniform_int_distribution<int> pick(0, count - 1);
    while (links.size() < count * 3 / 2) {
        int from = pick(random);
        int to = pick(random);
        if (from == to)
            continue;
        if (from > to)
            std::swap(from, to);
        if (taken.contains({from, to}))
            continue;
        taken.insert({from, to});
        const auto &target = links.size() % 2 ? nodes[to]->aux : nodes[to]->input;
        links.append(Link::make(nodes[from]->output, target).value());
    }
    project->setLinks(links);
    return project;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0.0;
}

std::unique_ptr<MainController> openPane(const std::shared_ptr<Project> &project, CanvasHost &host,
                                         QUndoStack &undo)
{
    auto controller = std::make_unique<MainController>(project, host, &undo);
    controller->resize(1400, 900);
    controller->show();
    QCoreApplication::processEvents();
    return controller;
}

// Opening a window on the project: the pane builds its views and shows its first frame. The
// resident size is taken with the pane open.
void BM_CanvasOpenLongLinks(benchmark::State &state)
{
    const auto project = longLinkProject(int(state.range(0)));
    CanvasHost host;
    QUndoStack undo;
    const double before = residentMegabytes();
    double open = 0.0;
    for (auto _ : state) {
        auto controller = openPane(project, host, undo);
        state.PauseTiming();
        open = residentMegabytes();
        controller.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = open - before;
}
BENCHMARK(BM_CanvasOpenLongLinks)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Closing that window: the pane and its views go.
void BM_CanvasCloseLongLinks(benchmark::State &state)
{
    const auto project = longLinkProject(int(state.range(0)));
    CanvasHost host;
    QUndoStack undo;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = openPane(project, host, undo);
        state.ResumeTiming();
        controller.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CanvasCloseLongLinks)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
