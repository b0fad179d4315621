#include "app/NodeFamilies.h"

#include "nodes/request/RequestNodeKinds.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "transfer/ClientNode.h"

namespace ulvo {

void registerNodeFamilies()
{
    registerTransformNodeKinds();
    registerRequestNodeKinds();
    ClientNode::registerKind();
}

} // namespace ulvo
