#pragma once

#include "graph/NodeType.h"

#include <functional>
#include <memory>

namespace ulvo {

class InspectableController;

// The inspector panel of each node kind. Each node family's ui library registers the panels of
// its kinds at start-up (the model never includes a panel); the host asks for a new panel on
// every selection. Main thread only.
class PanelRegistry
{
public:
    using Factory = std::function<std::unique_ptr<InspectableController>()>;

    // Replaces an earlier factory of the kind; an empty factory removes it.
    static void registerPanel(NodeType type, Factory factory);
    static bool isRegistered(NodeType type);
    // A new panel for the kind: its registered panel, else a plain DefaultGridProperties, which
    // shows the node section only (the Query kind has no panel of its own).
    static std::unique_ptr<InspectableController> propertiesPanel(NodeType type);
};

} // namespace ulvo
