/*
 * Pairs four node types with factories in the panel registry. Registering builds no panel: each
 * lambda captures nothing and makes a new panel when it is called, handing it over in a
 * unique_ptr, so the caller owns it.
 */
#include "nodes/data/ui/DataPanels.h"

#include "nodes/data/ui/CollectionNodeProperties.h"
#include "nodes/data/ui/DocumentNodeProperties.h"
#include "nodes/data/ui/FileNodeProperties.h"
#include "nodes/data/ui/PathNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

void registerDataPanels()
{
    PanelRegistry::registerPanel(NodeType::Document,
                                 [] { return std::make_unique<DocumentNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Collection,
                                 [] { return std::make_unique<CollectionNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Path,
                                 [] { return std::make_unique<PathNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::File,
                                 [] { return std::make_unique<FileNodeProperties>(); });
}

} // namespace ulvo
