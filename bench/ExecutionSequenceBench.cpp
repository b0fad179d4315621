#include "graph/GraphUtil.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>

using namespace ulvo;

namespace {

class BenchNode : public Node
{
public:
    explicit BenchNode(Token token) : Node(token)
    {
        input = addPort(PortType::Input, {PortMessageType::Payload}, PortDirection::input, 1 << 20);
        output =
            addPort(PortType::Output, {PortMessageType::Payload}, PortDirection::output, 1 << 20);
    }
    std::shared_ptr<Port> input;
    std::shared_ptr<Port> output;
};

// A random DAG of `count` nodes scattered over the canvas: every node but the first takes one
// link from a random earlier node, and half of them a second one, so links only run forwards.
std::shared_ptr<Project> randomDag(int count)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> position(0, 20000);
    auto project = std::make_shared<Project>();
    std::vector<std::shared_ptr<BenchNode>> nodes;
    nodes.reserve(count);
    QList<std::shared_ptr<Node>> members;
    for (int i = 0; i < count; ++i) {
        auto node = Node::make<BenchNode>();
        node->setCanvasOrigin({position(random), position(random)});
        members.append(node);
        nodes.push_back(node);
    }
    project->setNodes(members);
    QList<std::shared_ptr<Link>> links;
    for (int i = 1; i < count; ++i) {
        const int extra = i % 2 == 0 && i > 1 ? 1 : 0;
        for (int k = 0; k <= extra; ++k) {
            const int from = std::uniform_int_distribution<int>(0, i - 1)(random);
            links.append(Link::make(nodes[from]->output, nodes[i]->input).value());
        }
    }
    project->setLinks(links);
    return project;
}

// What a run computes before its first node: runnable nodes, topological order, ordered groups.
QList<std::shared_ptr<Node>> executionSequence(const Project &project)
{
    QList<std::shared_ptr<Link>> links;
    const auto nodes = project.runnableNodes(links);
    auto order = Project::topologicalOrder(links, nodes);
    return GraphUtil::flatten(GraphUtil::executionSequence(order.value(), links));
}

// Mean seconds per computation, by node count, for the scaling ratio.
std::map<int, double> &meanSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

} // namespace

// Must grow linearly with nodes and links: the 10k case reports its time as a multiple of the
// 1k case ("ratio_to_1k"), and the complexity fit reports the exponent. The work is linear
// (callgrind counts 10.2 times the instructions for 10 times the nodes), but the time ratio comes
// out near 20: at 10k nodes the nodes, their ids and the hash tables no longer fit in the caches,
// so every id lookup waits on memory.
static void BM_ExecutionSequence(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto project = randomDag(count);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto sequence = executionSequence(*project);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(sequence);
    }
    meanSeconds()[count] = total / double(state.iterations());
    state.SetComplexityN(count);
    state.counters["links"] = double(project->links().size());
    if (count != 1000 && meanSeconds().count(1000))
        state.counters["ratio_to_1k"] = meanSeconds()[count] / meanSeconds()[1000];
}
BENCHMARK(BM_ExecutionSequence)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
