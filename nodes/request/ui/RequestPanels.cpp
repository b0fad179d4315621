/*
 * Connects the request family's node kinds to the interface by handing PanelRegistry one factory
 * per kind. Each factory takes no arguments and returns a new panel in a unique_ptr, so the caller
 * owns what it gets. The node a panel edits comes later, through its configure call.
 */
#include "nodes/request/ui/RequestPanels.h"

#include "nodes/request/ui/AuthNodeProperties.h"
#include "nodes/request/ui/FormNodeProperties.h"
#include "nodes/request/ui/GraphQLNodeProperties.h"
#include "nodes/request/ui/RequestNodeCanvasDisplay.h"
#include "nodes/request/ui/RequestNodeProperties.h"
#include "nodes/request/ui/SignNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

void registerRequestPanels()
{
    PanelRegistry::registerPanel(NodeType::Request,
                                 [] { return std::make_unique<RequestNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Auth,
                                 [] { return std::make_unique<AuthNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Signer,
                                 [] { return std::make_unique<SignNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Form,
                                 [] { return std::make_unique<FormNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::GraphQL,
                                 [] { return std::make_unique<GraphQLNodeProperties>(); });
    // Unlike the panels, the canvas display is passed as one ready-made shared object, not as a
    // factory.
    RequestNodeDisplay::install(std::make_shared<RequestNodeCanvasDisplay>());
}

} // namespace ulvo
