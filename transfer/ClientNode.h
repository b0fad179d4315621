#pragma once

#include "graph/Node.h"
#include "transfer/RunnerNodeProperty.h"

#include <memory>
#include <mutex>

namespace ulvo {

class CurlRunner;

// The node that sends a composed request through libcurl: it takes the request reaching its
// Request input, adopts its own client options, performs the transfer on the runner's thread and
// posts what came back on six outputs: Status, Headers, Parameters (of the final URL), Cookies,
// Payload (the body as media) and Log (libcurl's log with timings and the command line). The
// response record is its result output. A failed transfer throws its QvCurlError, with where it
// went, which method and the status, and posts nothing.
//
// Stop (cancel(), main thread) stops the running transfer; a Stop that arrives after the runner
// took this node on but before the transfer started stops it at once (the run keeps that Stop,
// see ProjectRunner::isStopRequested()).
class ClientNode : public Node
{
public:
    explicit ClientNode(Token token);

    NodeType nodeType() const override { return NodeType::Client; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    void cancel() override;

    // The node's client options, never null.
    std::shared_ptr<RunnerNodePropertyWrapper> clientOptions() const;

    // Registers the kind with the node factory; the application calls it at start-up.
    static void registerKind();

private:
    std::mutex m_mutex;
    std::shared_ptr<CurlRunner> m_currentRequest;
};

} // namespace ulvo
