#pragma once

#include "panels/InspectableController.h"

#include <memory>

class QSplitter;

namespace ulvo {

class ManagedEditorController;
class ManagedEditorStore;
class ScriptNodeGridProperties;
class ScriptNodeProperty;

// The Script node's panel: the options pane above the JavaScript editor, in a vertical splitter
// whose divider is remembered per node. The options are stored at once; the editor's text once
// typing pauses, its toolbar's choices at once, and what typing left pending when the panel
// commits (the host commits before a run or a save and when it replaces the panel; hiding the
// panel commits too), so a run started while typing uses what is on screen. The editor completes
// `assert`, `out` and `console.log` before the variables of the node's sources. Node, project
// and property are held weakly.
class ScriptNodeProperties : public InspectableController
{
    Q_OBJECT

public:
    explicit ScriptNodeProperties(QWidget *parent = nullptr);
    ~ScriptNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;
    // Stores what typing left pending in the editor.
    void commitEdits() override;

    ScriptNodeGridProperties *gridController() const { return m_gridController; }
    ManagedEditorController *editorController() const { return m_editorController; }
    QSplitter *split() const { return m_split; }

    bool hasEditorPane() const override { return true; }
    // Hides the options pane, or shows it again (the editor's expand button).
    void expandOrCollapseEditorPane() override;

protected:
    void applyCompletionSources() override;

private:
    void saveSplit();
    // Stores `edited` when it differs from the stored script in more than the caret's place.
    void storeScript(const Document &edited);

    std::weak_ptr<ScriptNodeProperty> m_property;
    QString m_nodeId;
    QSplitter *m_split = nullptr;
    ScriptNodeGridProperties *m_gridController = nullptr;
    ManagedEditorController *m_editorController = nullptr;
    ManagedEditorStore *m_editorStore = nullptr;
};

} // namespace ulvo
