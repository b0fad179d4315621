/*
 * Draws the cells of the collection table, supplies their editors and carries text between editor
 * and model. A change in an editor passes through commitSender() to setModelData(), and the
 * model's answer comes back through setEditorData(), which leaves an editor with the same text
 * alone. Painting and mouse handling share the same rectangle functions, so the check box and the
 * gear are clicked where they are drawn. The table's selected row and column decide which cell may
 * be taller than a standard row.
 */
#include "panels/CollectionCellDelegate.h"

#include "panels/CollectionEditorModel.h"
#include "panels/CollectionEditorTable.h"
#include "panels/ManagedEditorStore.h"
#include "panels/MustacheHighlight.h"
#include "panels/RowEditTextField.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace ulvo {

namespace {

constexpr int rowHeight = CollectionEditorTable::standardRowHeight;

QRect centredInRow(const QRect &cell, int x, int side)
{
    // Centred in the standard row height and not in the cell's, so the controls stay level with
    // the first line of text when a row grows.
    return QRect(x, cell.top() + (rowHeight - side) / 2, side, side);
}

QString placeholder(int column)
{
    switch (column) {
    case CollectionEditorModel::KeyColumn:
        return QStringLiteral("Key");
    case CollectionEditorModel::ValueColumn:
        return QStringLiteral("Value");
    default:
        return QStringLiteral("Description");
    }
}

QString editorText(const QWidget *editor)
{
    // Both kinds of editor are tried in turn; any other widget yields an empty string.
    if (const auto *field = qobject_cast<const RowEditTextField *>(editor))
        return field->text();
    if (const auto *field = qobject_cast<const SecureRowEditTextField *>(editor))
        return field->text();
    return {};
}

} // namespace

CollectionCellDelegate::CollectionCellDelegate(CollectionEditorTable *table,
                                               CollectionEditorModel *model)
    : QStyledItemDelegate(table), m_table(table), m_model(model)
{}

void CollectionCellDelegate::setAutoCompleteDataSources(
    QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    // The sources are stored first, because completes() refuses every cell until there are some. A
    // field that is already open gets them here, since createEditor() hands them over only when it
    // makes a field.
    m_sources = std::move(sources);
    const QModelIndex current = m_table->currentIndex();
    if (auto *field = qobject_cast<RowEditTextField *>(m_table->indexWidget(current));
        field && completes(current))
        field->setCompletionSources(*m_sources);
}

// Keys and values with variables are where "{{…}}" is typed; descriptions never are.
bool CollectionCellDelegate::completes(const QModelIndex &index) const
{
    // Only values are filled from templates; keys and descriptions are taken as written.
    if (!m_sources)
        return false;
    // Key and Description cells fail the first test, a masked value the second and a value without
    // the variable flag the third. paintText() picks the cells to highlight by the same three
    // tests, whether or not there are sources.
    return index.column() == CollectionEditorModel::ValueColumn &&
           !m_model->isSecureValue(index.row()) &&
           OptionFlag::has(m_model->valueFlags(index.row()), OptionFlag::variable);
}

QRect CollectionCellDelegate::checkRect(const QRect &cell)
{
    // In a cell that starts at x = 0 the box covers columns 20 to 35.
    return centredInRow(cell, cell.left() + 20, 16);
}

QRect CollectionCellDelegate::dragHandleRect(const QRect &cell)
{
    // QRect::right() is the last column inside the rectangle, hence the + 1. With the box ending
    // at 35, the handle covers 44 to 49 after a gap of 8.
    return centredInRow(cell, checkRect(cell).right() + 1 + 8, 6);
}

QRect CollectionCellDelegate::gearRect(const QRect &cell)
{
    // By the same sum the gear covers 58 to 75, which fits the options column of 86 set by
    // BoundCollectionEditor.
    return centredInRow(cell, dragHandleRect(cell).right() + 1 + 8, 18);
}

void CollectionCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // The base class's paint() is not called, so a cell shows only what is drawn here, and the
    // selection needs a mark of its own in paintOptions().
    painter->fillRect(option.rect,
                      NamedColors::color(index.row() % 2
                                             ? QStringLiteral("alternatingContentBackgroundColor")
                                             : QStringLiteral("controlBackgroundColor")));
    if (index.column() == CollectionEditorModel::OptionsColumn)
        paintOptions(painter, option, index);
    else
        paintText(painter, option, index);
}

void CollectionCellDelegate::paintOptions(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    const QRect &cell = option.rect;
    // A selected row is marked by a strip 4 wide in its options cell, as tall as the row even when
    // that has grown.
    if (m_table->selectionModel()->isRowSelected(index.row()))
        painter->fillRect(QRect(cell.left(), cell.top(), 4, cell.height()),
                          NamedColors::color(QStringLiteral("selectedContentBackgroundColor")));

    QStyleOptionButton check;
    // This is a picture of a check box, not a widget: the style draws it from the state given
    // here, and editorEvent() handles the click.
    check.rect = checkRect(cell);
    check.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                               : QStyle::State_Off);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);

    painter->drawImage(dragHandleRect(cell), NamedImages::image(QStringLiteral("drag-handle-row")));
    painter->drawImage(gearRect(cell), NamedImages::image(QStringLiteral("gear")));
}

void CollectionCellDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // The text keeps to the top part of the cell, so the other cells of a taller row stay level
    // with its first line. The inset of 4 on each side is the same that sizeHint() subtracts.
    const QRect textRect =
        QRect(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight)
            .adjusted(2 + 2, 0, -4, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The view paints many cells with one painter, so the font and pen set here must not carry
    // over to the next cell.
    painter->save();
    painter->setFont(option.font);
    if (text.isEmpty()) {
        painter->setPen(NamedColors::color(QStringLiteral("tertiaryLabelColor")));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, placeholder(index.column()));
    } else if (index.column() == CollectionEditorModel::ValueColumn &&
               !m_model->isSecureValue(index.row()) &&
               OptionFlag::has(m_model->valueFlags(index.row()), OptionFlag::variable)) {
        MustacheHighlight::drawLine(*painter, text, option.font,
                                    NamedColors::color(QStringLiteral("textColor")), textRect,
                                    true);
    } else {
        painter->setPen(NamedColors::color(QStringLiteral("textColor")));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}

QSize CollectionCellDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QSize fixed(m_table->columnWidth(index.column()), rowHeight);
    // Only the cell being edited grows, and never a secure row, whose value stays masked.
    if (index.column() < 1 || index.row() != m_table->selectedRow() ||
        index.column() != m_table->selectedColumn() ||
        OptionFlag::has(m_model->row(index.row()).flags, OptionFlag::secure))
        return fixed;
    const QString text = index.data(Qt::EditRole).toString();
    // The text is measured at the width it really has: a column 200 wide leaves 192.
    const int height = RowEditTextField::rowHeight(
        text, option.font, m_table->columnWidth(index.column()) - 4 - 4, rowHeight);
    return {fixed.width(), height};
}

QWidget *CollectionCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    if (index.column() == CollectionEditorModel::OptionsColumn)
        return nullptr;
    const bool value = index.column() == CollectionEditorModel::ValueColumn;
    // Masking concerns the Value column alone; the key and description of a secure row are edited
    // in ordinary fields.
    if (value && m_model->isSecureValue(index.row())) {
        auto *field = new SecureRowEditTextField(parent);
        field->setFont(option.font);
        field->setPlaceholderText(placeholder(index.column()));
        connect(field, &SecureRowEditTextField::textEdited, this,
                &CollectionCellDelegate::commitSender);
        return field;
    }
    // Flags describe values, so a key or description field gets an empty list.
    auto *field = new RowEditTextField(
        value ? m_model->valueFlags(index.row()) : QList<OptionFlag>{}, parent);
    field->setFont(option.font);
    field->setPlaceholderText(placeholder(index.column()));
    if (completes(index))
        field->setCompletionSources(*m_sources);
    // Connected last, so that nothing done to the field during set-up counts as typing. Its text
    // arrives later through setEditorData(), which blocks this signal.
    connect(field, &RowEditTextField::textChanged, this, &CollectionCellDelegate::commitSender);
    return field;
}

// sender() is the field whose signal called this slot, which lets one slot serve both kinds of
// editor. The view answers commitData() by calling setModelData() for that field's cell.
void CollectionCellDelegate::commitSender()
{
    // Every keystroke reaches the model at once.
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}

void CollectionCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The model tells the editor about every change it wrote itself: leave the caret alone then.
    const QString text = index.data(Qt::EditRole).toString();
    // Typing "a" commits it, the model announces the change and the view calls this method while
    // the field already holds "a", so nothing is written back.
    if (ManagedEditorStore::sameText(editorText(editor), text))
        return;
    // Filling the editor is no edit.
    const QSignalBlocker blocker(editor);
    if (auto *field = qobject_cast<RowEditTextField *>(editor))
        field->setText(text);
    else if (auto *field = qobject_cast<SecureRowEditTextField *>(editor))
        field->setText(text);
}

void CollectionCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                          const QModelIndex &index) const
{
    // A cell's editor holds a value's line breaks as LF: a cell opened and left is no edit.
    const QString text = editorText(editor);
    // Without this test, closing an untouched cell would write the editor's form of the line
    // breaks over the stored one and count as a change.
    if (ManagedEditorStore::sameText(text, index.data(Qt::EditRole).toString()))
        return;
    model->setData(index, text, Qt::EditRole);
}

void CollectionCellDelegate::updateEditorGeometry(QWidget *editor,
                                                  const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const
{
    // The editor fills the whole cell, so it grows along with the row when that is measured again.
    editor->setGeometry(option.rect);
}

bool CollectionCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    // Only the release of the left button over the options column acts; returning false leaves
    // other events unhandled here.
    if (index.column() != CollectionEditorModel::OptionsColumn ||
        event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    // The box accepts clicks up to 2 beyond its edges: in a cell that starts at x = 0, columns 18
    // to 37 count.
    if (checkRect(option.rect).adjusted(-2, -2, 2, 2).contains(at)) {
        const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    if (gearRect(option.rect).contains(at)) {
        // The rectangle goes along as the anchor for the flags popover, which is placed relative
        // to the table's viewport.
        emit gearClicked(index.row(), gearRect(option.rect));
        return true;
    }
    return false;
}

bool CollectionCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    // True means that the key is used up here, and false lets it go on to the field. Keys and
    // events not dealt with below go to the base filter, which among other things handles Escape
    // and the loss of focus.
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // An open completion popup takes Return to insert its row and Escape to close.
        if (const auto *field = qobject_cast<const RowEditTextField *>(editor);
            field && field->completer() && field->completer()->isOpen() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
             key->key() == Qt::Key_Escape))
            return false;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The text is committed while the editor is still open, since closing releases it.
            // tabFrom() comes last because it moves on to another cell, and NoHint keeps the view
            // from choosing a next cell of its own.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so either one
            // means backwards.
            m_table->tabFrom(key->key() == Qt::Key_Backtab ||
                             (key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // One logical line: Return ends the edit instead of breaking it.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace ulvo
