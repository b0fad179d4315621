#include "graph/GraphUtil.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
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

// What a run computes before its first node.
QList<std::shared_ptr<Node>> executionSequence(const Project &project)
{
    return GraphUtil::flatten(project.executionSequence().value());
}

// CPU seconds of this thread: the ratio should not depend on what else the machine runs.
double threadSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        std::abort();
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Mean seconds per computation, by node count, for the scaling ratio.
std::map<int, double> &meanSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

} // namespace

// Must grow linearly with nodes and links: the 10k case reports its CPU time as a multiple of
// the 1k case ("ratio_to_1k"), and the complexity fit reports the exponent. The work is linear;
// what grows faster is the wait on memory once the nodes and the tables no longer fit in the
// caches (graph/README.md has the figures).
static void BM_ExecutionSequence(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto project = randomDag(count);
    double total = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto sequence = executionSequence(*project);
        total += threadSeconds() - start;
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
