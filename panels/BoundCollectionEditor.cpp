/*
 * Wires a table, its cell delegate and a button bar to one model and turns what the user does into
 * model changes. Typed text goes from a cell's editor through the delegate to the model, whose
 * edited() signal leads to a new row measurement and a report of the whole collection. The table's
 * selected row and column mark the open cell, and m_previousRowIndex remembers the row activated
 * last so that it can shrink again. All three are reset when rows are replaced or removed, since
 * old numbers could then name other rows.
 */
#include "panels/BoundCollectionEditor.h"

#include "editor/ui/OptionCheck.h"
#include "editor/ui/Popover.h"
#include "panels/CollectionBottomBar.h"
#include "panels/CollectionCellDelegate.h"
#include "panels/CollectionEditorModel.h"
#include "panels/RowEditTextField.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int optionsColumnWidth = 86;

struct FlagTitle
{
    OptionFlag flag;
    const char *title;
};

// The flags a row's popover can offer, in the order it lists them.
constexpr FlagTitle flagTitles[] = {
    {OptionFlag::secure, "Secure"},
    {OptionFlag::variable, "Variables"},
};

} // namespace

BoundCollectionEditor::BoundCollectionEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boundCollectionEditor"));
    m_model = new CollectionEditorModel(this);
    m_tableView = new CollectionEditorTable;
    m_tableView->setModel(m_model);
    m_cellDelegate = new CollectionCellDelegate(m_tableView, m_model);
    m_tableView->setItemDelegate(m_cellDelegate);
    m_tableView->setTableDelegate(this);
    QHeaderView *header = m_tableView->horizontalHeader();
    // The mode for all sections comes first, because it would overwrite the fixed mode of the
    // options column if it came later. The model has to be set before either, since a single
    // section can be configured only once it exists.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(CollectionEditorModel::OptionsColumn, QHeaderView::Fixed);
    header->resizeSection(CollectionEditorModel::OptionsColumn, optionsColumnWidth);

    m_bottomBar = new CollectionBottomBar;
    connect(m_bottomBar->addButton(), &QToolButton::clicked, this, &BoundCollectionEditor::addRow);
    connect(m_bottomBar->removeButton(), &QToolButton::clicked, this,
            &BoundCollectionEditor::removeRow);

    // The typed text may wrap onto more or fewer lines, so the open row is measured again before
    // the change goes out.
    connect(m_model, &CollectionEditorModel::edited, this, [this] {
        m_tableView->remeasureRow(m_tableView->selectedRow());
        report();
    });
    connect(m_cellDelegate, &CollectionCellDelegate::gearClicked, this,
            &BoundCollectionEditor::toggleValueProperties);
    // Moving to another cell closes one editor before the next has the focus. The wait of 100 ms
    // lets the focus settle; a check made at once could collapse a row that is still in use. With
    // this object as the timer's context, the call is dropped if the panel is destroyed first.
    connect(m_cellDelegate, &CollectionCellDelegate::closeEditor, this,
            [this] { QTimer::singleShot(100, this, &BoundCollectionEditor::checkFirstResponder); });
    // A different column width wraps the text differently and so changes the height the open row
    // needs.
    connect(header, &QHeaderView::sectionResized, this,
            [this] { m_tableView->remeasureRow(m_tableView->selectedRow()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tableView, 1);
    layout->addWidget(m_bottomBar);
}

BoundCollectionEditor::~BoundCollectionEditor() = default;

QList<OptionFlag> BoundCollectionEditor::enabledFlags() const
{
    return m_model->enabledFlags();
}

void BoundCollectionEditor::setEnabledFlags(const QList<OptionFlag> &flags)
{
    m_model->setEnabledFlags(flags);
}

void BoundCollectionEditor::setElements(const QvCollection &collection)
{
    m_model->setElements(collection);
    // The model is called directly because this class's own appendEmptyRowIfNeeded() reports each
    // append, and loading a collection is no edit by the user.
    m_model->appendEmptyRowIfNeeded();
    m_tableView->setSelectedRow(-1);
    m_tableView->setSelectedColumn(-1);
    m_previousRowIndex = -1;
}

QvCollection BoundCollectionEditor::makeElements()
{
    return m_model->makeElements();
}

bool BoundCollectionEditor::appendEmptyRowIfNeeded()
{
    const bool appended = m_model->appendEmptyRowIfNeeded();
    if (appended)
        report();
    return appended;
}

void BoundCollectionEditor::setAutoCompleteDataSources(
    QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    m_cellDelegate->setAutoCompleteDataSources(std::move(sources));
}

void BoundCollectionEditor::activateRow(int row, int column, bool scroll)
{
    // Only the text columns, numbered from 1, can be opened. A row out of range is ignored, so
    // nothing happens in an empty table.
    if (column < 1 || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, column);
    // Moving the current cell commits and closes the editor of the previous one.
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_tableView->edit(index);
    // The height depends on the table's selected row and column, so callers set those before they
    // call this method. The row left behind is measured next and returns to the standard height:
    // going from row 2 to row 5 measures 5, then 2, while a move within row 2 measures it once.
    m_tableView->remeasureRow(row);
    if (m_previousRowIndex != -1 && m_previousRowIndex != row)
        m_tableView->remeasureRow(m_previousRowIndex);
    if (scroll)
        m_tableView->scrollTo(index);
    m_previousRowIndex = row;
}

void BoundCollectionEditor::wrapSelection(int targetRow)
{
    // Handles a move past either end of the table. A negative target opens the Description of the
    // last row, and any other target opens a Key cell. With three rows and the last one filled in,
    // a fourth is appended and row 3 opens; if the third is blank, nothing is appended and row 0
    // opens. The row count is read after the append so that it includes the new row.
    const bool appended = appendEmptyRowIfNeeded();
    const int last = m_model->rowCount() - 1;
    int row = last;
    int column = CollectionEditorModel::KeyColumn;
    if (targetRow < 0) {
        column = CollectionEditorModel::DescriptionColumn;
    } else if (!appended) {
        // Past a blank last row the focus goes round to the top.
        row = 0;
    }
    m_tableView->setSelectedRow(row);
    m_tableView->setSelectedColumn(column);
    activateRow(row, column, true);
}

void BoundCollectionEditor::addRow()
{
    // If the last row is already blank, nothing is appended and the button simply opens that row.
    appendEmptyRowIfNeeded();
    const int last = m_model->rowCount() - 1;
    m_tableView->setSelectedRow(last);
    m_tableView->setSelectedColumn(CollectionEditorModel::KeyColumn);
    activateRow(last, CollectionEditorModel::KeyColumn, true);
}

void BoundCollectionEditor::removeRow()
{
    // The row numbers are copied before the selection is cleared, and the selection is cleared
    // before the rows go, so no number kept here outlives its row.
    const QList<int> rows = m_tableView->selectedRows();
    if (rows.isEmpty())
        return;
    m_tableView->setSelectedRow(-1);
    m_tableView->setSelectedColumn(-1);
    m_previousRowIndex = -1;
    m_model->removeRowsAt(rows);
}

void BoundCollectionEditor::toggleValueProperties(int row, const QRect &anchor)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_editingFlagsForRow = row;
    // A popover still open may belong to another row. The QPointer turns null when its popover is
    // deleted, so this test never touches a dead one.
    if (m_flagsPopover)
        m_flagsPopover->close();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("rowFlags"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    const QList<OptionFlag> flags = m_model->row(row).flags;
    for (const FlagTitle &entry : flagTitles) {
        if (!enabledFlags().contains(entry.flag))
            continue;
        auto *check = new OptionCheck(QLatin1String(entry.title));
        check->setObjectName(QString::fromLatin1(entry.title).toLower() + QStringLiteral("Check"));
        check->flag = entry.flag;
        check->setChecked(OptionFlag::has(flags, entry.flag));
        // The flags are read again at each click and not taken from the list above, which dates
        // from the opening of the popover. Ticking Secure and then Variables on a row without
        // flags gives first one flag and then both; the old list would lose the first.
        connect(check, &OptionCheck::clicked, this, [this, check](bool on) {
            if (!m_editingFlagsForRow || *m_editingFlagsForRow >= m_model->rowCount())
                return;
            QList<OptionFlag> changed = m_model->row(*m_editingFlagsForRow).flags;
            if (on)
                changed.append(*check->flag);
            else
                changed.removeAll(*check->flag);
            flagsDidChange(changed);
        });
        layout->addWidget(check);
    }
    layout->addStretch();

    auto *popover = new Popover(content, QSize(300, 100), this);
    m_flagsPopover = popover;
    popover->showRelativeTo(m_tableView->viewport(), anchor);
}

void BoundCollectionEditor::flagsDidChange(const QList<OptionFlag> &flags)
{
    if (!m_editingFlagsForRow || *m_editingFlagsForRow >= m_model->rowCount())
        return;
    const int row = *m_editingFlagsForRow;
    // The Value cell is rebuilt for the new flags (masked or not): close an editor open on it.
    if (m_tableView->currentIndex().row() == row)
        m_tableView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    m_model->setRowFlags(row, flags);
    m_tableView->remeasureRow(row);
}

void BoundCollectionEditor::report()
{
    emit collectionDidChange(makeElements());
}

void BoundCollectionEditor::checkFirstResponder()
{
    // A focused text field inside the table means that the user went on to another cell, so the
    // selection stays.
    const QWidget *focus = QApplication::focusWidget();
    if (focus && m_tableView->isAncestorOf(focus) &&
        (qobject_cast<const RowEditTextField *>(focus) ||
         qobject_cast<const SecureRowEditTextField *>(focus)))
        return;
    // The row number is saved first, because the row measures at its standard height only once the
    // selection is cleared.
    const int open = m_tableView->selectedRow();
    if (open < 0)
        return;
    m_tableView->setSelectedRow(-1);
    m_tableView->setSelectedColumn(-1);
    m_tableView->remeasureRow(open);
}

} // namespace ulvo
