#pragma once

#include "nodes/data/ui/CollectionNodeGridProperties.h"
#include "nodes/data/ui/RunResultBar.h"
#include "panels/BoundCollectionEditor.h"
#include "panels/InspectableController.h"
#include "records/QvCollection.h"

#include <QPointer>

#include <memory>

class QSplitter;

namespace ulvo {

class CollectionNode;
class CollectionProperty;
class RunResultWatcher;

// The Collection node's panel: the options grid above the key/value editor of the node's rows,
// in a splitter. The divider and the table's column widths are remembered per node.
//
// Every edit the table reports (each keystroke included) is stored at once, so the panel keeps
// nothing back to commit (rows with neither key nor value dropped, a
// row whose secure value could not be opened kept) and reported; showing the panel writes
// nothing. The editor works on copies of the rows, so what it holds reaches the node only
// through a store.
//
// A run that replaces or extends the rows (Set, Append) while the panel is shown is loaded at
// once. When the user edited after a run wrote, their rows stay on screen, unstored, and a bar
// ("runResultBar") lets them load the run's rows or store theirs over them.
class CollectionNodeProperties : public InspectableController
{
    Q_OBJECT

public:
    explicit CollectionNodeProperties(QWidget *parent = nullptr);
    ~CollectionNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;

    CollectionNodeGridProperties *gridController() const { return m_grid; }
    BoundCollectionEditor *editorController() const { return m_editor; }
    QSplitter *split() const { return m_split; }
    RunResultBar *runResultBar() const { return m_runResultBar; }
    bool hasUnstoredEdits() const { return m_unstored; }

    // Stores the editor's rows: the type and the rows worth keeping.
    void saveRows(const QvCollection &collection);
    bool hasEditorPane() const override { return true; }
    // Hides the options grid when it is shown and shows it when it is hidden.
    void expandOrCollapseEditorPane() override;

private:
    void reload();
    void propertyWritten();
    void keepEdits();

    QSplitter *m_split = nullptr;
    CollectionNodeGridProperties *m_grid = nullptr;
    BoundCollectionEditor *m_editor = nullptr;
    RunResultBar *m_runResultBar = nullptr;
    QPointer<RunResultWatcher> m_watcher;

    std::weak_ptr<CollectionNode> m_node;
    std::weak_ptr<CollectionProperty> m_property;
    quint64 m_loadedRevision = 0;
    bool m_unstored = false;
    bool m_loading = false;
};

} // namespace ulvo
