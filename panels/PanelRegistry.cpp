/*
 * Maps node kinds to panel factories in one shared table, which registration fills and
 * propertiesPanel() consults.
 */
#include "panels/PanelRegistry.h"

#include "panels/DefaultGridProperties.h"

#include <QHash>

namespace ulvo {

namespace {

QHash<NodeType, PanelRegistry::Factory> &factories()
{
    // Built at first use, so registering does not depend on the order in which static objects are
    // initialized.
    static QHash<NodeType, PanelRegistry::Factory> table;
    return table;
}

} // namespace

void PanelRegistry::registerPanel(NodeType type, Factory factory)
{
    if (factory)
        factories().insert(type, std::move(factory));
    else
        factories().remove(type);
}

bool PanelRegistry::isRegistered(NodeType type)
{
    return factories().contains(type);
}

std::unique_ptr<InspectableController> PanelRegistry::propertiesPanel(NodeType type)
{
    const auto found = factories().constFind(type);
    if (found != factories().constEnd()) {
        // A factory that returns null falls through to the default panel.
        if (auto panel = (*found)())
            return panel;
    }
    return std::make_unique<DefaultGridProperties>();
}

} // namespace ulvo
