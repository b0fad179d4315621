#pragma once

#include <QTableView>

namespace ulvo {

// What the collection table asks of its editor when the user clicks or tabs.
class CollectionEditorTableDelegate
{
public:
    virtual ~CollectionEditorTableDelegate() = default;
    // Puts the keyboard focus into the cell's editor and lets the table re-measure the row.
    virtual void activateRow(int row, int column, bool scroll) = 0;
    // Tab or Shift-Tab went past the last or first row; `targetRow` is -1 or the row count.
    virtual void wrapSelection(int targetRow) = 0;
};

// The table of the collection editor. It keeps its own selected row and column (the cell being
// edited; -1 for none) apart from the row selection, which Shift- and Ctrl-clicks extend and
// the editor's remove button removes. A click on a Key, Value or Description cell edits it; a
// click on the options column reaches its check box and gear, or starts a row drag. Tab moves
// Key, Value, Description, then the next row's Key; Shift-Tab goes back; neither stops in the
// options column.
class CollectionEditorTable : public QTableView
{
    Q_OBJECT

public:
    static constexpr int standardRowHeight = 32;

    explicit CollectionEditorTable(QWidget *parent = nullptr);

    void setTableDelegate(CollectionEditorTableDelegate *delegate) { m_tableDelegate = delegate; }

    int selectedRow() const { return m_selectedRow; }
    // Makes `row` the only selected row (none for -1).
    void setSelectedRow(int row);
    int selectedColumn() const { return m_selectedColumn; }
    void setSelectedColumn(int column) { m_selectedColumn = column; }
    // The rows of the row selection, in ascending order.
    QList<int> selectedRows() const;

    // Moves the edited cell one step as Tab (or Shift-Tab) does.
    void tabFrom(bool backwards);
    // Fits the row's height to what its cells need now, and moves an open editor with it.
    void remeasureRow(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Drags the selected rows (only the first one moves) and never removes them afterwards:
    // the drop itself moves the row.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    CollectionEditorTableDelegate *m_tableDelegate = nullptr;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
};

} // namespace ulvo
