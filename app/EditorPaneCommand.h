#pragma once

#include <QObject>
#include <QPointer>

namespace ulvo {

class InspectableController;
class TabContainerController;

// The window's command that gives the inspected panel's editor the whole panel, or shares it
// with the panel's options again: the toolbar's Editor segment and View ▸ Expand or Collapse
// Editor. Only panels with an editor pane (`InspectableController::hasEditorPane()`) offer it;
// the command goes to the panel the inspector shows. Main thread only.
class EditorPaneCommand : public QObject
{
    Q_OBJECT

public:
    explicit EditorPaneCommand(TabContainerController *tabs, QObject *parent = nullptr);

    // The inspector's panel when it has an editor pane, whichever tab is in front.
    InspectableController *panel() const;
    // The menu item also wants the inspector in front: the panel is what the user looks at.
    bool isAvailableFromMenu() const;
    // Toggles the editor pane of the inspector's panel; nothing when it has none.
    void toggle() const;

signals:
    // The inspector shows another panel (or none): the toolbar and the menu validate again.
    void panelChanged();

private:
    QPointer<TabContainerController> m_tabs;
};

} // namespace ulvo
