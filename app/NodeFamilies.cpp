#include "app/NodeFamilies.h"

#include "nodes/transform/TransformNodeKinds.h"

namespace ulvo {

void registerNodeFamilies()
{
    registerTransformNodeKinds();
}

} // namespace ulvo
