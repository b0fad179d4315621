#include "nodes/transform/TransformNodeKinds.h"

#include "core/NodeFactory.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"

namespace ulvo {

void registerTransformNodeKinds()
{
    NodeFactory::registerKind(NodeType::Print, [] { return Node::make<OutNode>(); });
    NodeFactory::registerKind(NodeType::Label, [] { return Node::make<LabelNode>(); });
}

} // namespace ulvo
