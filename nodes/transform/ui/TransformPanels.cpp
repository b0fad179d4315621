#include "nodes/transform/ui/TransformPanels.h"

#include "nodes/transform/ui/LabelNodeProperties.h"
#include "nodes/transform/ui/OutNodeProperties.h"
#include "nodes/transform/ui/ScriptNodeProperties.h"
#include "nodes/transform/ui/TaskNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

void registerTransformPanels()
{
    PanelRegistry::registerPanel(NodeType::Print,
                                 [] { return std::make_unique<OutNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Script,
                                 [] { return std::make_unique<ScriptNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Task,
                                 [] { return std::make_unique<TaskNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Label,
                                 [] { return std::make_unique<LabelNodeProperties>(); });
}

} // namespace ulvo
