/*
 * Looks the inspector's panel up anew on each call instead of storing it, so toggle() acts on
 * whatever is shown at that moment. The settings container's change signal is forwarded as
 * panelChanged.
 */
#include "app/EditorPaneCommand.h"

#include "app/SettingsContainerController.h"
#include "app/TabContainerController.h"
#include "panels/InspectableController.h"

namespace ulvo {

EditorPaneCommand::EditorPaneCommand(TabContainerController *tabs, QObject *parent)
    : QObject(parent), m_tabs(tabs)
{
    connect(tabs->settingsContainerController(),
            &SettingsContainerController::currentControllerChanged, this,
            &EditorPaneCommand::panelChanged);
}

InspectableController *EditorPaneCommand::panel() const
{
    InspectableController *shown = m_tabs ? m_tabs->currentPanel() : nullptr;
    return shown && shown->hasEditorPane() ? shown : nullptr;
}

bool EditorPaneCommand::isAvailableFromMenu() const
{
    // panel() comes first: a panel found proves that m_tabs still points to something, so it can
    // be dereferenced after it.
    return panel() && m_tabs->currentController() == m_tabs->settingsContainerController();
}

void EditorPaneCommand::toggle() const
{
    if (InspectableController *shown = panel())
        shown->expandOrCollapseEditorPane();
}

} // namespace ulvo
