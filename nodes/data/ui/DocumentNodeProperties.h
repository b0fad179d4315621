#pragma once

#include "editor/EditorToolbarOptions.h"
#include "editor/ui/ManagedEditorController.h"
#include "nodes/data/ui/DocumentNodeGridProperties.h"
#include "nodes/data/ui/RunResultBar.h"
#include "panels/InspectableController.h"
#include "panels/ManagedEditorStore.h"

#include <QPointer>

#include <memory>

class QSplitter;

namespace ulvo {

class DocumentNode;
class DocumentProperty;
class RunResultWatcher;

// The Document node's panel: the options grid (node section, the two Set check boxes) above a
// full editor of the stored document, in a splitter whose divider is remembered per node.
//
// Every change in the editor (language, encoding, line ending, flags) is stored in the node at
// once and reported; typing is stored once it pauses (building the document of a large text at
// every keystroke would stall the typing), and at once when the panel commits (before a run, a
// save, or when hidden), so a run always reads what is on screen. The caret's place is stored
// on commit and restored from the second showing on. Showing the panel writes nothing.
//
// A run that replaces the document (Set input) while the panel is shown is loaded at once. The
// panel only stores over what it loaded (RunWrittenProperty): when the user typed after a run
// wrote, their edits stay on screen, unstored, and a bar ("runResultBar") lets them load the
// run's result or store their edits over it.
class DocumentNodeProperties : public InspectableController
{
    Q_OBJECT

public:
    explicit DocumentNodeProperties(QWidget *parent = nullptr);
    ~DocumentNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;
    void commitEdits() override;

    DocumentNodeGridProperties *gridController() const { return m_grid; }
    ManagedEditorController *editorController() const { return m_editor; }
    QSplitter *split() const { return m_split; }
    RunResultBar *runResultBar() const { return m_runResultBar; }

    // Whether the editor holds edits a run's result kept from being stored.
    bool hasUnstoredEdits() const { return m_unstored; }

    bool hasEditorPane() const override { return true; }
    // Shows the grid when it is hidden and hides it when it is shown.
    void expandOrCollapseEditorPane() override;
    // Follows a changed application setting ("global.options." key).
    void globalSettingDidChange(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildEditor(const Document &document);
    EditorToolbarOptions toolbarOptions() const;
    void storeDocument(const Document &edited);
    void storeCaret();
    void reload();
    void propertyWritten();
    void keepEdits();
    void dividerMoved();

    QSplitter *m_split = nullptr;
    DocumentNodeGridProperties *m_grid = nullptr;
    QWidget *m_editorPane = nullptr;
    RunResultBar *m_runResultBar = nullptr;
    QPointer<ManagedEditorController> m_editor;
    QPointer<ManagedEditorStore> m_editorStore;
    QPointer<RunResultWatcher> m_watcher;

    std::weak_ptr<DocumentNode> m_node;
    std::weak_ptr<DocumentProperty> m_property;
    // The run revision of the value the editor shows; stores are refused once a run wrote since.
    quint64 m_loadedRevision = 0;
    bool m_unstored = false;
    bool m_caretMoved = false;
    bool m_preheated = false;
};

} // namespace ulvo
