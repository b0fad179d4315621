#include "nodes/transform/ui/TransformPanels.h"

#include "nodes/transform/ui/EncoderNodeProperties.h"
#include "nodes/transform/ui/GeneratorNodeProperties.h"
#include "nodes/transform/ui/HashNodeProperties.h"
#include "nodes/transform/ui/RegexNodeProperties.h"
#include "nodes/transform/ui/TidyNodeProperties.h"
#include "panels/PanelRegistry.h"

namespace ulvo {

void registerTransformPanels()
{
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
