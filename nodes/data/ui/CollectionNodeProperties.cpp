/*
 * Shows a Collection node's rows in an editable table and moves them both ways between the table
 * and the node's collection property. `inspect` attaches the panel to a node and `reload` fills
 * the table with copies; an edit then comes back through `saveRows`, while a write to the property
 * arrives through `propertyWritten`. The run revision remembered at load time ties the two paths
 * together: a store is made against that revision, and one refused after a newer run leaves the
 * edits marked unstored until the user picks a side or the rows match again.
 */
#include "nodes/data/ui/CollectionNodeProperties.h"

#include "graph/Project.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/ui/RunResultWatcher.h"
#include "panels/CollectionEditorModel.h"
#include "panels/PaneMemory.h"

#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int collectionGridHeight = 160;
constexpr int defaultColumnWidth = 180;

// Copying the list alone would share the row objects, so each row is cloned and edits on one side
// cannot show through on the other.
QList<QvCollectionElementPtr> copies(const QList<QvCollectionElementPtr> &rows)
{
    QList<QvCollectionElementPtr> copied;
    copied.reserve(rows.size());
    for (const QvCollectionElementPtr &row : rows)
        copied.append(row->clone());
    return copied;
}

// Blank rows are the editor's scaffolding, not data. A sealed value reads empty but holds
// stored bytes, so its row is data.
bool worthKeeping(const QvCollectionElement &row)
{
    // A key of two spaces with an empty value counts as blank, and a description alone does not
    // keep a row.
    return !row.key().trimmed().isEmpty() || !row.value().trimmed().isEmpty() || row.isSealed();
}

// Rows are compared by position, so the same rows in another order count as a change. The sealed
// state is compared as well because a sealed value reads empty, just like a value that is truly
// empty.
bool sameRows(const QList<QvCollectionElementPtr> &a, const QList<QvCollectionElementPtr> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QvCollectionElement &x = *a.at(i);
        const QvCollectionElement &y = *b.at(i);
        if (x.id() != y.id() || x.key() != y.key() || x.value() != y.value() ||
            x.descr() != y.descr() || x.flags() != y.flags() || x.keyAlias() != y.keyAlias() ||
            x.isSealed() != y.isSealed())
            return false;
    }
    return true;
}

} // namespace

CollectionNodeProperties::CollectionNodeProperties(QWidget *parent) : InspectableController(parent)
{
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_grid = new CollectionNodeGridProperties;
    m_grid->setFixedHeight(collectionGridHeight);
    auto *editorPane = new QWidget;
    editorPane->setObjectName(QStringLiteral("editorPane"));
    auto *paneLayout = new QVBoxLayout(editorPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_runResultBar = new RunResultBar(QStringLiteral("rows"));
    m_editor = new BoundCollectionEditor;
    m_editor->setObjectName(QStringLiteral("boundCollectionEditor"));
    paneLayout->addWidget(m_runResultBar);
    paneLayout->addWidget(m_editor, 1);
    m_split->addWidget(m_grid);
    m_split->addWidget(editorPane);
    // The editor cannot be dragged shut, and with the only stretch factor it takes the extra
    // height when the panel grows.
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_grid, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(m_grid, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_editor, &BoundCollectionEditor::collectionDidChange, this,
            &CollectionNodeProperties::saveRows);
    connect(m_runResultBar, &RunResultBar::loadRunResult, this, &CollectionNodeProperties::reload);
    connect(m_runResultBar, &RunResultBar::keepEdits, this, &CollectionNodeProperties::keepEdits);
}

CollectionNodeProperties::~CollectionNodeProperties() = default;

void CollectionNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                       const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<CollectionNode>(object);
    if (!node)
        return;
    // The node and its property are held weakly, so an open panel does not keep them alive; the
    // methods that use the property lock it first and return when it is gone.
    m_node = node;
    const std::shared_ptr<CollectionProperty> property = node->collectionProperty();
    m_property = property;
    m_grid->inspect(object, project);
    m_watcher = new RunResultWatcher(property, this);
    connect(m_watcher, &RunResultWatcher::propertyWritten, this,
            &CollectionNodeProperties::propertyWritten);
    reload();

    const QString id = node->id();
    PaneMemory::restoreSplit(m_split, id);
    QHeaderView *header = m_editor->tableView()->horizontalHeader();
    // Key and Value take the widths the user drags them to; Description takes the rest.
    for (const auto column :
         {CollectionEditorModel::KeyColumn, CollectionEditorModel::ValueColumn}) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, defaultColumnWidth);
    }
    // Remembered widths are restored after the defaults, so they win over them, and before
    // `sectionResized` is connected, so this setup is not itself recorded as a drag.
    PaneMemory::restoreColumns(header, id);
    connect(header, &QHeaderView::sectionResized, this, [header, id](int column) {
        // Description only follows the pane's width; the others move when the user drags them.
        if (column == CollectionEditorModel::KeyColumn ||
            column == CollectionEditorModel::ValueColumn)
            PaneMemory::rememberColumns(header, id);
    });
    connect(m_split, &QSplitter::splitterMoved, this,
            [this, id] { PaneMemory::rememberSplit(m_split, id); });
}

void CollectionNodeProperties::reload()
{
    const std::shared_ptr<CollectionProperty> property = m_property.lock();
    if (!property)
        return;
    property->setStale(false);
    // Later stores are checked against this revision, so it is taken together with the rows being
    // loaded.
    m_loadedRevision = property->runRevision();
    m_unstored = false;
    m_runResultBar->hide();
    const QvCollection stored = property->value().collection;
    // Filling the table can report a change; the flag makes `saveRows` ignore it, so loading is
    // not taken for an edit.
    m_loading = true;
    m_editor->setElements(QvCollection{stored.type, copies(stored.elements)});
    m_loading = false;
}

void CollectionNodeProperties::saveRows(const QvCollection &collection)
{
    const std::shared_ptr<CollectionProperty> property = m_property.lock();
    if (m_loading || !property)
        return;
    // Blank rows are left out before the comparison, so adding an empty row to the table stores
    // nothing.
    QList<QvCollectionElementPtr> rows;
    for (const QvCollectionElementPtr &row : collection.elements) {
        if (worthKeeping(*row))
            rows.append(row);
    }
    const QvCollection stored = property->value().collection;
    if (stored.type == collection.type && sameRows(rows, stored.elements)) {
        // The edits have come to equal what is stored, so the conflict is over. `keepEdits` clears
        // the flag before it calls `saveRows` again, which ends the recursion there.
        if (m_unstored)
            keepEdits();
        return;
    }
    // The wrapper starts from the property's current value, so its options survive and just the
    // collection is replaced. The rows are cloned again because the editor goes on using its own.
    const bool written = m_grid->write(m_property, [&](CollectionProperty &target) {
        CollectionPropertyWrapper wrapper = target.value();
        wrapper.collection = QvCollection{collection.type, copies(rows)};
        return target.storeEdited(std::move(wrapper), m_loadedRevision);
    });
    // With rows loaded at revision 4 and a run that has since made it 5, a refused store shows the
    // bar. A store refused while both are still 4 is no conflict with a run and shows nothing.
    if (!written && property->runRevision() != m_loadedRevision) {
        m_unstored = true;
        m_runResultBar->show();
    }
}

void CollectionNodeProperties::propertyWritten()
{
    const std::shared_ptr<CollectionProperty> property = m_property.lock();
    if (!property || !property->isStale())
        return;
    // Reloading here would discard edits that exist only in the table, so the bar leaves the
    // choice to the user.
    if (m_unstored)
        m_runResultBar->show();
    else
        reload();
}

void CollectionNodeProperties::keepEdits()
{
    const std::shared_ptr<CollectionProperty> property = m_property.lock();
    if (!property)
        return;
    property->setStale(false);
    // Taking over the current revision first lets the store below be made against the run's latest
    // rows instead of the ones loaded earlier.
    m_loadedRevision = property->runRevision();
    m_unstored = false;
    m_runResultBar->hide();
    saveRows(m_editor->makeElements());
}

void CollectionNodeProperties::expandOrCollapseEditorPane()
{
    // `isHidden` tells whether the grid itself was hidden, so the toggle works even while the
    // whole panel is not on screen.
    m_grid->setVisible(m_grid->isHidden());
}

} // namespace ulvo
