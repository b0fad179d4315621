#pragma once

#include "graph/NodeType.h"

#include <functional>
#include <memory>

namespace ulvo {

class Node;

// Makes a new node of a kind. Each node family registers the kinds it implements from its own
// library at start-up (the core knows no kind); a kind nobody registered, and Undefined, give
// nothing. Safe to use from any thread.
class NodeFactory
{
public:
    using Maker = std::function<std::shared_ptr<Node>()>;

    // Replaces an earlier maker of the same kind. Undefined cannot be registered.
    static void registerKind(NodeType type, Maker maker);
    static bool isRegistered(NodeType type);
    // A new node of the kind (its constructor ran Node's, then added its ports and properties),
    // or nullptr.
    static std::shared_ptr<Node> makeNode(NodeType type);
};

} // namespace ulvo
