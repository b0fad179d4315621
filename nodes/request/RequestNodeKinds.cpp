/*
 * Gives NodeFactory one lambda per kind, each building its node through Node::make. The lambdas
 * capture nothing, so they stay usable after the registering function returns; a further kind
 * needs its own line here.
 */
#include "nodes/request/RequestNodeKinds.h"

#include "graph/NodeFactory.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/FormNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/SignNode.h"

namespace ulvo {

void registerRequestNodeKinds()
{
    NodeFactory::registerKind(NodeType::Request, [] { return Node::make<RequestNode>(); });
    NodeFactory::registerKind(NodeType::Form, [] { return Node::make<FormNode>(); });
    NodeFactory::registerKind(NodeType::GraphQL, [] { return Node::make<GraphQLNode>(); });
    NodeFactory::registerKind(NodeType::Auth, [] { return Node::make<AuthNode>(); });
    NodeFactory::registerKind(NodeType::Signer, [] { return Node::make<SignNode>(); });
}

} // namespace ulvo
