/*
 * Times a round trip through a project's message bus: two nodes joined by one link, a full batch
 * posted on the sender's output port, then one read for the receiver's input port. The project,
 * nodes and link are built once and shared by the iterations.
 */
#include "graph/Link.h"
#include "graph/MessageBus.h"
#include "graph/Node.h"
#include "graph/Project.h"

#include <benchmark/benchmark.h>

using namespace ulvo;

namespace {

class BusNode : public Node
{
public:
    explicit BusNode(Token token) : Node(token)
    {
        input = addPort(PortType::Input, {PortMessageType::Payload}, PortDirection::input, 1);
        output = addPort(PortType::Output, {PortMessageType::Payload}, PortDirection::output, 1);
    }
    std::shared_ptr<Port> input;
    std::shared_ptr<Port> output;
};

constexpr int messageCount = 100000;

} // namespace

// A run's traffic in bulk: one node posts 100,000 messages, the node linked to it reads them all.
static void BM_MessageBusPostAndRead(benchmark::State &state)
{
    Project project;
    auto sender = Node::make<BusNode>();
    auto receiver = Node::make<BusNode>();
    project.insert(sender);
    project.insert(receiver);
    project.appendLink(Link::make(sender->output, receiver->input).value());

    for (auto _ : state) {
        // Starting each iteration from an empty bus lets the count read back be checked against
        // exactly one batch.
        project.messageBus().clear();
        for (int i = 0; i < messageCount; ++i)
            project.messageBus().post(Message{}, sender->output);
        const QList<Message> received = project.messageBus().messages(*receiver->input, project);
        if (received.size() != messageCount)
            state.SkipWithError("messages lost on the bus");
        benchmark::DoNotOptimize(received);
    }
    // Clearing, posting and reading all run inside the timed loop, so the rate covers all three.
    state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_MessageBusPostAndRead)->Unit(benchmark::kMillisecond);
