#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

// The WebSocket node's settings: its options (WebSocketOptions) and the exit condition, a
// JavaScript document whose `exit(message, final)` decides when the session ends and writes the
// node's output with `out`.
struct WebSocketNodePropertyWrapper
{
    WebSocketNodePropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    Document exitCondition;
};

// {"options": <holder>, "exitCondition": <document>}; both are required.
void to_json(OrderedJson &json, const WebSocketNodePropertyWrapper &record);
void from_json(const OrderedJson &json, WebSocketNodePropertyWrapper &record);

class WebSocketNodeProperty : public Property<WebSocketNodePropertyWrapper>
{
public:
    static const QString key;
    WebSocketNodeProperty();
};

// The exit condition a new node starts with.
QString defaultWebSocketExitCondition();

// Opens an interactive WebSocket session for the request composed upstream. Its run checks the
// exit condition (template tokens filled as ScriptTemplate describes, then evaluated once in a
// context holding only the variables), asks the delegate for the session window with a copy of
// the request that carries the node's options, and returns Deferred. When the session ends, the
// window hands what the script wrote to deferredResult(), which posts it as one document.
class WebSocketNode : public Node
{
public:
    explicit WebSocketNode(Token token);
    NodeType nodeType() const override { return NodeType::WebSocket; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{old." to "{{new." in the exit condition.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    // Posts `output` on the Payload output as a document of the chosen format and gives the
    // result the run resumes with. Safe while the run waits for the session.
    NodeResult deferredResult(Project &project, const QString &output);

    std::shared_ptr<WebSocketNodeProperty> webSocketProperty() const;
};

} // namespace ulvo
