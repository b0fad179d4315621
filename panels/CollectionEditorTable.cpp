/*
 * Shows the collection editor's rows and turns mouse and keyboard input into a selected row and
 * column, which it remembers itself. Clicks and Tab update that pair first and then hand the cell
 * to the table delegate, which is also told when Tab runs off either end. Without a table
 * delegate, presses and keys get the standard QTableView handling. Row drags are built here from
 * the model's drag data, and the model carries out the move when the drop arrives.
 */
#include "panels/CollectionEditorTable.h"

#include "platform/theme/Fonts.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ulvo {

namespace {

// The picture under the pointer while rows are dragged: the row's key, or a summary for several.
QPixmap dragImage(const QString &text)
{
    const QSize size(120, 32);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    // The radius is half the height of 32, which makes the ends fully round.
    background.addRoundedRect(QRectF(QPointF(0, 0), size), 16, 16);
    painter.fillPath(background, Qt::white);
    const QFont font = Fonts::systemFont(13, Fonts::Weight::Bold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Leaves 10 on each side, so the text has a width of 100 before it is elided.
    const QRect textRect(10, 0, size.width() - 20, size.height());
    painter.drawText(textRect, Qt::AlignCenter,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    return pixmap;
}

} // namespace

CollectionEditorTable::CollectionEditorTable(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view opens no editor on its own. A cell is activated through the table delegate, from
    // mousePressEvent and tabFrom.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setShowGrid(false);
    setWordWrap(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Drops go between rows instead of replacing a cell, which fits a model that refuses a drop on
    // a valid parent.
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(standardRowHeight);
    // Also the lower bound when remeasureRow fits a row to its contents, so a row can grow but not
    // fall below the standard height.
    verticalHeader()->setMinimumSectionSize(standardRowHeight);
    horizontalHeader()->setHighlightSections(false);
}

void CollectionEditorTable::setSelectedRow(int row)
{
    // Stored even when out of range: -1 clears the selection and stays as the remembered row, from
    // which tabFrom counts.
    m_selectedRow = row;
    if (row < 0 || !model() || row >= model()->rowCount()) {
        clearSelection();
        return;
    }
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<int> CollectionEditorTable::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no order. startDrag relies on the topmost row coming first.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CollectionEditorTable::tabFrom(bool backwards)
{
    if (!m_tableDelegate || !model())
        return;
    const int columns = model()->columnCount();
    int column = m_selectedColumn + (backwards ? -1 : 1);
    int row = m_selectedRow;
    // Column 0 holds the options and is skipped. With four columns, Tab from row 2, column 3 goes
    // to row 3, column 1, and backwards from row 2, column 1 goes to row 1, column 3.
    if (column < 1) {
        column = columns - 1;
        row = m_selectedRow - 1;
    } else if (column >= columns) {
        column = 1;
        row = m_selectedRow + 1;
    }
    if (row >= 0 && row < model()->rowCount()) {
        setSelectedRow(row);
        setSelectedColumn(column);
        m_tableDelegate->activateRow(row, column, true);
    } else {
        // Here `row` is -1 or the row count, which tells the delegate which end was passed. The
        // remembered cell is left unchanged.
        m_tableDelegate->wrapSelection(row);
    }
}

void CollectionEditorTable::remeasureRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    resizeRowToContents(row);
    // A new height shifts the rows below, so open editors have to be placed again.
    updateEditorGeometries();
}

void CollectionEditorTable::mousePressEvent(QMouseEvent *event)
{
    if (!m_tableDelegate) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // Below the last row a click does nothing at all.
    if (!index.isValid()) {
        event->accept();
        return;
    }
    // Toggles the whole row but neither activates it nor changes the remembered row and column, so
    // a later Tab still starts from the old cell.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    setSelectedRow(index.row());
    setSelectedColumn(index.column());
    m_tableDelegate->activateRow(index.row(), index.column(), false);
    // The options column's check box and gear take the click; a drag starts from there too.
    if (index.column() == 0)
        QTableView::mousePressEvent(event);
    else
        event->accept();
}

void CollectionEditorTable::keyPressEvent(QKeyEvent *event)
{
    if (m_tableDelegate && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, and both go
        // backwards.
        tabFrom(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CollectionEditorTable::startDrag(Qt::DropActions)
{
    if (!model())
        return;
    QModelIndexList indexes;
    for (const int row : selectedRows()) {
        const QModelIndex index = model()->index(row, 0);
        // The model withholds this flag from empty rows, so they drop out of a mixed selection.
        if (model()->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    // The model names only the first index. With rows 2 and 5 selected, the drag data holds row 2.
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    drag->setPixmap(dragImage(indexes.size() == 1
                                  ? model()->data(indexes.first().siblingAtColumn(1)).toString()
                                  : QStringLiteral("Reordering rows")));
    // The result isn't needed: the model has already moved the row in dropMimeData, and no source
    // row is removed here.
    drag->exec(Qt::MoveAction);
}

} // namespace ulvo
