#include "app/NodeFamilies.h"

#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/ui/DataPanels.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/RequestPanels.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "nodes/transform/ui/TransformPanels.h"
#include "transfer/ClientNode.h"
#include "transfer/ui/TransferPanels.h"

namespace ulvo {

void registerNodeFamilies()
{
    registerTransformNodeKinds();
    registerTransformPanels();
    registerDataNodeKinds();
    registerDataPanels();
    registerRequestNodeKinds();
    registerRequestPanels();
    ClientNode::registerKind();
    registerTransferPanels();
}

} // namespace ulvo
