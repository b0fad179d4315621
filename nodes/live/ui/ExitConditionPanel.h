#pragma once

#include "nodes/live/ui/ExitConditionEditor.h"
#include "panels/InspectableController.h"
#include "panels/ManagedEditorStore.h"

#include <QString>

#include <memory>

class QSplitter;

namespace ulvo {

class AutoCompleteDataSource;

// What the live nodes' panels share: the options pane above the EXIT CONDITION editor in a split
// whose divider is remembered per node (only the options pane folds), the editor's expand button
// giving it the whole panel, and the editor following the wrapped-line indent, the editor theme,
// the interface theme and the desktop's appearance while the panel is on screen. The editor
// completes the session's functions first, then the run's variables as plain paths. The
// condition is stored once typing pauses, the toolbar's choices at once, and what typing left
// pending when the panel commits (before a run or a save, and when it is hidden). A kind's panel
// hands over its options pane and its session functions, calls showNode() and
// loadExitCondition() when it inspects a node, and writes the condition in storeExitCondition().
class ExitConditionPanel : public InspectableController
{
    Q_OBJECT

public:
    ~ExitConditionPanel() override;

    QSplitter *split() const { return m_split; }
    ExitConditionEditor *editorController() const { return m_editorController; }
    // Stores what typing left pending in the editor.
    void commitEdits() override;
    bool hasEditorPane() const override { return true; }
    // Gives the editor the whole panel, or shares it with the options again.
    void expandOrCollapseEditorPane() override;

protected:
    // `optionsPane` is fixed to `optionsPaneHeight`; the editor takes the rest.
    ExitConditionPanel(InspectableController *optionsPane, int optionsPaneHeight,
                       std::shared_ptr<AutoCompleteDataSource> sessionFunctions,
                       QWidget *parent = nullptr);

    // Puts the divider where the user left it for the node `nodeId`, and remembers it there
    // when the user drags it.
    void showNode(const QString &nodeId);
    // Shows the node's condition in the editor, storing nothing.
    void loadExitCondition(const Document &condition);
    // Writes `edited` into the node's property through the options pane's write(), unless it
    // holds what is stored (ManagedEditorStore::sameContent).
    virtual void storeExitCondition(const Document &edited) = 0;
    InspectableController *optionsPane() const { return m_optionsPane; }
    void applyCompletionSources() override;

private:
    void globalSettingDidChange(const QString &key);

    InspectableController *m_optionsPane = nullptr;
    QSplitter *m_split = nullptr;
    ExitConditionEditor *m_editorController = nullptr;
    ManagedEditorStore *m_conditionStore = nullptr;
    std::shared_ptr<AutoCompleteDataSource> m_sessionFunctions;
    QString m_nodeId;
};

} // namespace ulvo
