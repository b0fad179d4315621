#include "app/NodeFamilies.h"

#include "nodes/data/DataNodeKinds.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "transfer/ClientNode.h"

namespace ulvo {

void registerNodeFamilies()
{
    registerTransformNodeKinds();
    registerDataNodeKinds();
    registerRequestNodeKinds();
    ClientNode::registerKind();
}

} // namespace ulvo
