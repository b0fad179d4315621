#include "nodes/live/LiveNodeKinds.h"

#include "graph/NodeFactory.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/WebSocketNode.h"

namespace ulvo {

void registerLiveNodeKinds()
{
    NodeFactory::registerKind(NodeType::Browser, [] { return Node::make<BrowserNode>(); });
    NodeFactory::registerKind(NodeType::WebSocket, [] { return Node::make<WebSocketNode>(); });
}

} // namespace ulvo
