/*
 * Ties the Client node type to a factory that makes a new RunnerNodeProperties on each call.
 */
#include "transfer/ui/TransferPanels.h"

#include "panels/PanelRegistry.h"
#include "transfer/ui/RunnerNodeProperties.h"

namespace ulvo {

void registerTransferPanels()
{
    PanelRegistry::registerPanel(NodeType::Client,
                                 [] { return std::make_unique<RunnerNodeProperties>(); });
}

} // namespace ulvo
