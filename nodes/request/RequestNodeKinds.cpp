#include "nodes/request/RequestNodeKinds.h"

#include "core/NodeFactory.h"
#include "nodes/request/FormNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/RequestNode.h"

namespace ulvo {

void registerRequestNodeKinds()
{
    NodeFactory::registerKind(NodeType::Request, [] { return Node::make<RequestNode>(); });
    NodeFactory::registerKind(NodeType::Form, [] { return Node::make<FormNode>(); });
    NodeFactory::registerKind(NodeType::GraphQL, [] { return Node::make<GraphQLNode>(); });
}

} // namespace ulvo
