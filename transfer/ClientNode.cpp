/*
 * Runs one request as a step of the graph: it takes the request from the input port, applies the
 * node's options, performs the transfer and posts the response piece by piece on the output ports.
 * The running transfer is held in m_currentRequest, which execute() sets and clears and cancel()
 * reads, both under m_mutex. A failed transfer leaves by exception before the first post. The
 * ports and the property that execute() looks up are created in the constructor.
 */
#include "transfer/ClientNode.h"

#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/MediaPayload.h"
#include "records/RequestPayload.h"
#include "transfer/ClientNodeOutputs.h"
#include "transfer/CurlCommand.h"
#include "transfer/CurlRunner.h"
#include "transfer/UlvoRequestTransfer.h"

namespace ulvo {

namespace {

std::shared_ptr<Port> firstPort(const Node &node, PortType type, PortDirection direction)
{
    for (const auto &port : node.ports()) {
        if (port->portType() == type && port->direction() == direction)
            return port;
    }
    return nullptr;
}

// Finds the output by its type alone; when the node has no such port the payload is dropped
// without an error.
void post(Project &project, const Node &node, PortType type,
          std::shared_ptr<const PayloadType> payload)
{
    if (const auto port = firstPort(node, type, PortDirection::output))
        project.messageBus().post(Message{nullptr, nullptr, std::move(payload), 0}, port);
}

} // namespace

ClientNode::ClientNode(Token token) : Node(token)
{
    // execute() finds these ports by type, so a type missing here would silently lose its output,
    // and without the Request input the node would do nothing.
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
    addPort(PortType::ResponseInfo, {PortMessageType::Collection}, PortDirection::output, 64);
    addPort(PortType::Headers, {PortMessageType::Collection}, PortDirection::output, 64);
    addPort(PortType::Parameters, {PortMessageType::Collection}, PortDirection::output, 64);
    addPort(PortType::Cookies, {PortMessageType::Collection}, PortDirection::output, 64);
    addPort(PortType::Payload, {PortMessageType::Payload}, PortDirection::output, 64);
    addPort(PortType::Log, {PortMessageType::Document}, PortDirection::output, 64);
    // clientOptions() dereferences this property without a check, so it has to be added here.
    addProperty(std::make_shared<RunnerNodeProperty>());
}

std::shared_ptr<RunnerNodePropertyWrapper> ClientNode::clientOptions() const
{
    return property<RunnerNodeProperty>(RunnerNodeProperty::key)->wrapper();
}

void ClientNode::registerKind()
{
    NodeFactory::registerKind(NodeType::Client, [] { return Node::make<ClientNode>(); });
}

void ClientNode::cancel()
{
    // Between runs the pointer is null and a Stop does nothing here.
    std::lock_guard lock(m_mutex);
    if (m_currentRequest)
        m_currentRequest->cancel();
}

NodeResult ClientNode::execute(Project &project, RunDelegate *delegate)
{
    const auto input = firstPort(*this, PortType::Request, PortDirection::input);
    const auto payload = input ? project.firstIncomingPayload<RequestPayload>(*input) : nullptr;
    // Without a request the run ends with an empty result: no transfer, no messages and no error.
    if (!payload || !payload->data())
        return {};
    UlvoRequest &request = *payload->data();

    const auto runner = std::make_shared<CurlRunner>();
    {
        // The runner is made visible to cancel() before isStopRequested() is asked below. A Stop
        // after this point finds the runner, an earlier one is caught by the question; in the
        // other order one could slip between the two.
        std::lock_guard lock(m_mutex);
        m_currentRequest = runner;
    }
    // The transfer is over for Stop whichever way this run ends.
    struct Finished
    {
        ClientNode &node;
        ~Finished()
        {
            std::lock_guard lock(node.m_mutex);
            node.m_currentRequest.reset();
        }
    } finished{*this};
    // A Stop from before cancel() could reach this transfer: the run keeps it, not the node, so
    // one that lands after the transfer has ended cannot stop this node's next run.
    if (ProjectRunner::isStopRequested())
        runner->cancel();

    // The options go in before the status line, the transfer and the command text, which all work
    // from the same request.
    if (const auto options = property<RunnerNodeProperty>(RunnerNodeProperty::key)) {
        const auto unused = adoptClientOptions(request, *options->wrapper(), project);
        // Options that found no use only cause a warning; the transfer goes on.
        if (unused && delegate)
            delegate->printIssue(*unused, ErrorLevel::Warning, shared_from_this(), std::nullopt);
    }
    if (delegate)
        delegate->showStatus(statusLine(request));

    QvCurlResponse response = runner->curlPerform(request, project);
    if (response.error) {
        QvCurlError error = *response.error;
        // This replaces the whole of userInformation. Where the response has no final URL or
        // method, the ones of the request stand in, so both entries are there even when no server
        // was reached.
        error.userInformation = {
            {QStringLiteral("location"), response.effectiveUrl.value_or(request.url().toString())},
            {QStringLiteral("method"),
             response.effectiveMethod.value_or(presentation(request.method()).name)},
            {QStringLiteral("status-code"), QString::number(response.code)},
        };
        throw error;
    }

    // The command text goes into a copy, so the response handed on as the result does not receive
    // it.
    QvCurlResponse status = response;
    status.curlCommand = curlCommand(request);
    const bool showCommand =
        request.properties()->boolValue(ClientOptions::showCurlCommandInStatus);
    post(project, *this, PortType::ResponseInfo,
         std::make_shared<CollectionPayload>(makeStatusCollection(status, showCommand)));
    post(project, *this, PortType::Headers,
         std::make_shared<CollectionPayload>(makeHeaderCollection(response)));
    post(project, *this, PortType::Parameters,
         std::make_shared<CollectionPayload>(makeQueryCollection(response)));
    post(project, *this, PortType::Cookies,
         std::make_shared<CollectionPayload>(makeCookieCollection(response)));
    // A response without a content type makes no media, and the Payload port then gets no message.
    if (auto media = makeMedia(response))
        post(project, *this, PortType::Payload, std::make_shared<MediaPayload>(std::move(media)));
    post(project, *this, PortType::Log,
         std::make_shared<DocumentPayload>(
             Document(DocumentLang::HTTP, response.verbose, StringEncoding::utf8)));

    NodeResult result;
    // The response may be moved only here, after the last function that reads it.
    result.output = std::make_shared<QvCurlResponse>(std::move(response));
    // Collected after the last post, so that this run's messages are already on their ports.
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

} // namespace ulvo
