/*
 * Connects node kinds to the panels that edit them. Each registration passes a node type and a
 * factory, and nothing is built until a factory is called. A call makes a new panel and hands its
 * ownership to the caller through a unique_ptr.
 */
#include "nodes/transform/ui/TransformPanels.h"

#include "nodes/transform/ui/EncoderNodeProperties.h"
#include "nodes/transform/ui/GeneratorNodeProperties.h"
#include "nodes/transform/ui/HashNodeProperties.h"
#include "nodes/transform/ui/LabelNodeProperties.h"
#include "nodes/transform/ui/OutNodeProperties.h"
#include "nodes/transform/ui/RegexNodeProperties.h"
#include "nodes/transform/ui/ScriptNodeProperties.h"
#include "nodes/transform/ui/TaskNodeProperties.h"
#include "nodes/transform/ui/TidyNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

// The lambdas capture nothing, so they stay valid after this function returns. A new kind in this
// family needs its own registration here and the include of its panel's header above.
void registerTransformPanels()
{
    // The one pair whose names differ: the Print kind is edited by OutNodeProperties.
    PanelRegistry::registerPanel(NodeType::Print,
                                 [] { return std::make_unique<OutNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Script,
                                 [] { return std::make_unique<ScriptNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Task,
                                 [] { return std::make_unique<TaskNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Label,
                                 [] { return std::make_unique<LabelNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Generator,
                                 [] { return std::make_unique<GeneratorNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Hash,
                                 [] { return std::make_unique<HashNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Encoder,
                                 [] { return std::make_unique<EncoderNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Regex,
                                 [] { return std::make_unique<RegexNodeProperties>(); });
    PanelRegistry::registerPanel(NodeType::Tidy,
                                 [] { return std::make_unique<TidyNodeProperties>(); });
}

} // namespace ulvo
