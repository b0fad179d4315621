#include "app/NodeFamilies.h"

#include "nodes/data/DataNodeKinds.h"
#include "nodes/transform/TransformNodeKinds.h"

namespace ulvo {

void registerNodeFamilies()
{
    registerTransformNodeKinds();
    registerDataNodeKinds();
}

} // namespace ulvo
