/*
 * Maps the Browser and WebSocket node types to factories that build a new properties panel on each
 * call, so registering them creates no widget yet.
 */
#include "nodes/live/ui/LivePanels.h"

#include "nodes/live/ui/BrowserNodeProperties.h"
#include "nodes/live/ui/WebSocketNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

void registerLivePanels()
{
    PanelRegistry::registerPanel(NodeType::Browser,
                                 [] { return std::make_unique<BrowserNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::WebSocket,
                                 [] { return std::make_unique<WebSocketNodeProperties>(); });
}

} // namespace ulvo
