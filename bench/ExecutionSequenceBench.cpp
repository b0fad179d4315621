#include "graph/GraphUtil.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// The links of a random DAG of `count` nodes, as (from, to) positions: every node but the first
// takes one link from a random earlier node, and half of them a second one, so links only run
// forwards.
std::vector<std::pair<int, int>> randomLinks(int count)
{
    std::mt19937 random(20261213);
    std::vector<std::pair<int, int>> links;
    for (int i = 1; i < count; ++i) {
        const int extra = i % 2 == 0 && i > 1 ? 1 : 0;
        for (int k = 0; k <= extra; ++k)
            links.emplace_back(std::uniform_int_distribution<int>(0, i - 1)(random), i);
    }
    return links;
}

// That DAG as a project whose nodes are scattered over the canvas.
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
    for (const auto &[from, to] : randomLinks(count))
        links.append(Link::make(nodes[size_t(from)]->output, nodes[size_t(to)]->input).value());
    project->setLinks(links);
    return project;
}

// The same DAG in flat arrays alone: each node's outgoing links and its count of incoming ones.
struct FlatDag
{
    explicit FlatDag(int count) : outStart(size_t(count) + 1, 0), entering(size_t(count), 0)
    {
        const std::vector<std::pair<int, int>> links = randomLinks(count);
        for (const auto &[from, to] : links) {
            ++outStart[size_t(from) + 1];
            ++entering[size_t(to)];
        }
        for (size_t n = 0; n < size_t(count); ++n)
            outStart[n + 1] += outStart[n];
        outgoing.resize(links.size());
        std::vector<int> fill(outStart.begin(), outStart.end() - 1);
        for (const auto &[from, to] : links)
            outgoing[size_t(fill[size_t(from)]++)] = to;
    }
    std::vector<int> outStart, outgoing, entering;
};

// The least any execution order does: Kahn's order and one walk over the flat arrays, with no
// node, property or link object read.
std::vector<int> flatOrder(const FlatDag &dag)
{
    std::vector<int> entering = dag.entering;
    std::vector<int> ready, order;
    order.reserve(entering.size());
    for (size_t n = 0; n < entering.size(); ++n) {
        if (entering[n] == 0)
            ready.push_back(int(n));
    }
    while (!ready.empty()) {
        const int n = ready.back();
        ready.pop_back();
        order.push_back(n);
        for (int i = dag.outStart[size_t(n)]; i < dag.outStart[size_t(n) + 1]; ++i) {
            if (--entering[size_t(dag.outgoing[size_t(i)])] == 0)
                ready.push_back(dag.outgoing[size_t(i)]);
        }
    }
    std::vector<char> found(entering.size(), false);
    std::vector<int> work{order.front()};
    found[size_t(order.front())] = true;
    while (!work.empty()) {
        const int n = work.back();
        work.pop_back();
        for (int i = dag.outStart[size_t(n)]; i < dag.outStart[size_t(n) + 1]; ++i) {
            const int next = dag.outgoing[size_t(i)];
            if (!found[size_t(next)]) {
                found[size_t(next)] = true;
                work.push_back(next);
            }
        }
    }
    return order;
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

// Mean seconds per computation, by benchmark and node count, for the scaling ratio.
std::map<int, double> &meanSeconds(const std::string &benchmark)
{
    static std::map<std::string, std::map<int, double>> seconds;
    return seconds[benchmark];
}

// Times `compute` and reports the 10k case's CPU time as a multiple of the 1k case's.
template <typename Compute>
void measure(benchmark::State &state, const std::string &benchmark, Compute compute)
{
    const int count = int(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto result = compute();
        total += threadSeconds() - start;
        benchmark::DoNotOptimize(result);
    }
    std::map<int, double> &seconds = meanSeconds(benchmark);
    seconds[count] = total / double(state.iterations());
    state.SetComplexityN(count);
    if (count != 1000 && seconds.count(1000))
        state.counters["ratio_to_1k"] = seconds[count] / seconds[1000];
}

} // namespace

// Must grow linearly with nodes and links: the 10k case reports its CPU time as a multiple of
// the 1k case ("ratio_to_1k"), and the complexity fit reports the exponent. The work is linear;
// what grows faster is the wait on memory once the nodes and the tables no longer fit in the
// caches (graph/README.md has the figures).
static void BM_ExecutionSequence(benchmark::State &state)
{
    const auto project = randomDag(int(state.range(0)));
    state.counters["links"] = double(project->links().size());
    measure(state, "sequence", [&] { return executionSequence(*project); });
}
BENCHMARK(BM_ExecutionSequence)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The anchor for that ratio on the machine at hand: the same DAGs ordered over flat arrays only.
// Computed again and again, the 1k case runs from the first-level cache with its branches
// predicted from the run before; at 10k neither holds, so even this ratio is far above 10.
static void BM_ExecutionSequenceAnchor(benchmark::State &state)
{
    const FlatDag dag(int(state.range(0)));
    measure(state, "anchor", [&] { return flatOrder(dag); });
}
BENCHMARK(BM_ExecutionSequenceAnchor)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
