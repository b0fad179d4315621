#pragma once

#include "editor/ui/Popover.h"
#include "panels/CollectionEditorTable.h"
#include "records/AutoCompleteEntry.h"
#include "records/OptionFlag.h"
#include "records/QvCollection.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace ulvo {

class CollectionBottomBar;
class CollectionCellDelegate;
class CollectionEditorModel;

// Edits one key/value collection in a table of an options column (enabled check box, drag
// handle, flags gear), Key, Value and Description, over a bar with add and remove buttons.
//
// The creator loads a collection with setElements() and hears every change through
// collectionDidChange() (text typed, rows added, removed, moved, switched on or off, flags
// changed), each time with the whole collection as makeElements() builds it. The rows it
// returns are the loaded ones, updated in place (ids, aliases and sealed values kept), plus new
// rows for what the user added; the blank row the editor keeps at the end is shown but never
// stored.
//
// Main thread only.
class BoundCollectionEditor : public QWidget, public CollectionEditorTableDelegate
{
    Q_OBJECT

public:
    explicit BoundCollectionEditor(QWidget *parent = nullptr);
    ~BoundCollectionEditor() override;

    CollectionEditorTable *tableView() const { return m_tableView; }
    CollectionBottomBar *bottomBar() const { return m_bottomBar; }
    CollectionEditorModel *model() const { return m_model; }

    // The flags the user may set on values and that Value cells honour; secure and variables
    // by default.
    QList<OptionFlag> enabledFlags() const;
    void setEnabledFlags(const QList<OptionFlag> &flags);

    // Replaces every row with the collection's rows and appends the blank row if needed.
    void setElements(const QvCollection &collection);
    QvCollection makeElements();
    // Appends a blank row when there is none or the last row is not empty; says whether it did.
    bool appendEmptyRowIfNeeded();

    // What Key cells and the Value cells of variable rows complete ("{{…}}"), in the editors'
    // completion popup. Without sources the cells offer none; a panel hands its own over (see
    // InspectableController::applyCompletionSources).
    void setAutoCompleteDataSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);

    void activateRow(int row, int column, bool scroll) override;
    void wrapSelection(int targetRow) override;

    // Actions: the bar's buttons, and a row's gear.
    void addRow();
    void removeRow();
    void toggleValueProperties(int row, const QRect &anchor);
    // The flags popover's answer for the row it was opened on.
    void flagsDidChange(const QList<OptionFlag> &flags);

    std::optional<int> editingFlagsForRow() const { return m_editingFlagsForRow; }
    Popover *flagsPopover() const { return m_flagsPopover; }

signals:
    void collectionDidChange(const ulvo::QvCollection &collection);

private:
    void report();
    // Collapses the open row unless the keyboard focus went on to another cell of the table.
    void checkFirstResponder();

    CollectionEditorModel *m_model = nullptr;
    CollectionEditorTable *m_tableView = nullptr;
    CollectionCellDelegate *m_cellDelegate = nullptr;
    CollectionBottomBar *m_bottomBar = nullptr;
    int m_previousRowIndex = -1;
    std::optional<int> m_editingFlagsForRow;
    QPointer<Popover> m_flagsPopover;
};

} // namespace ulvo
