/*
 * Holds the collection being edited as a list of rows, each a working copy of one element's texts
 * and flags plus a pointer to that element. Loading fills the copies, the view changes them
 * through setData, and storing writes them back, creating an element for a row that has none.
 * Changes to text, flags or order emit edited() after the signals the view needs, while loading
 * and appending the blank row emit only the latter. A drag carries a row position and this model's
 * id, and the drop side checks both before it moves the row.
 */
#include "panels/CollectionEditorModel.h"

#include <QMimeData>
#include <QUuid>

#include <algorithm>

namespace ulvo {

const QString CollectionEditorModel::rowMimeType = QStringLiteral("ulvo.collection.element");
const QString CollectionEditorModel::sourceMimeType =
    QStringLiteral("application/x-ulvo-collection-editor");

namespace {

QList<OptionFlag> newRowFlags()
{
    return {OptionFlag::enabled, OptionFlag::variable};
}

// Gives one bullet per UTF-16 unit, so the mask keeps the text's length: "abc" becomes three
// bullets and an empty text stays empty.
QString masked(const QString &text)
{
    return QString(text.size(), QChar(0x2022));
}

} // namespace

bool CollectionEditorModel::Row::isEmpty() const
{
    return key.trimmed().isEmpty() && value.trimmed().isEmpty();
}

CollectionEditorModel::CollectionEditorModel(QObject *parent)
    : QAbstractTableModel(parent), m_sourceId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

void CollectionEditorModel::setEnabledFlags(const QList<OptionFlag> &flags)
{
    m_enabledFlags = flags;
    // With no rows, rowCount() - 1 would be -1 and the range would have no valid end. Only the
    // Value column is refreshed, since masking there depends on these flags.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, ValueColumn), index(rowCount() - 1, ValueColumn));
}

void CollectionEditorModel::setElements(const QvCollection &collection)
{
    beginResetModel();
    m_type = collection.type;
    m_rows.clear();
    for (const QvCollectionElementPtr &element : collection.elements)
        m_rows.append(Row{element->key(), element->value(), element->descr(), element->flags(),
                          element, true});
    endResetModel();
}

// Not const: a new element is kept in its row, so the next call updates that element instead of
// making another.
QvCollection CollectionEditorModel::makeElements()
{
    QvCollection collection;
    collection.type = m_type;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Only the last row can be left out here. A blank row further up is stored like the
        // others.
        if (isTrailingBlankRow(i))
            continue;
        Row &row = m_rows[i];
        if (!row.element) {
            row.element = std::make_shared<QvCollectionElement>(row.key, row.value, row.descr);
        } else {
            // Only what changed is written: setting a value unseals it.
            if (row.element->key() != row.key)
                row.element->setKey(row.key);
            if (row.element->value() != row.value)
                row.element->setValue(row.value);
            if (row.element->descr() != row.descr)
                row.element->setDescr(row.descr);
        }
        row.element->setFlags(row.flags);
        collection.elements.append(row.element);
    }
    return collection;
}

bool CollectionEditorModel::appendEmptyRowIfNeeded()
{
    // isEmpty() ignores the description, so a last row that holds only a description also stops
    // the append.
    if (!m_rows.isEmpty() && m_rows.last().isEmpty())
        return false;
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.append(Row{{}, {}, {}, newRowFlags(), nullptr, false});
    endInsertRows();
    return true;
}

void CollectionEditorModel::removeRowsAt(QList<int> indexes)
{
    // Highest first, so that a removal doesn't shift the positions still to come: {1, 3, 3}
    // removes row 3, then row 1. std::unique drops only neighbouring duplicates and therefore
    // needs the sorted list.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool removed = false;
    for (const int at : indexes) {
        if (at < 0 || at >= rowCount())
            continue;
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at);
        endRemoveRows();
        removed = true;
    }
    // Sent once for the whole batch, and not at all when each index was out of range.
    if (removed)
        emit edited();
}

void CollectionEditorModel::setRowFlags(int row, const QList<OptionFlag> &flags)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[row].flags = flags;
    // The whole row is refreshed because the flags show in more than one column: enabled in the
    // check box, secure in the masking of the value.
    emit dataChanged(index(row, OptionsColumn), index(row, DescriptionColumn));
    emit edited();
}

// Keeps the order of the row's own flags. `row` must be a valid position, as it isn't checked
// here.
QList<OptionFlag> CollectionEditorModel::valueFlags(int row) const
{
    QList<OptionFlag> honoured;
    for (const OptionFlag flag : m_rows.at(row).flags) {
        if (m_enabledFlags.contains(flag))
            honoured.append(flag);
    }
    return honoured;
}

// A row can carry the secure flag and still show its value in plain text, when secure is not among
// the enabled flags.
bool CollectionEditorModel::isSecureValue(int row) const
{
    return OptionFlag::has(valueFlags(row), OptionFlag::secure);
}

bool CollectionEditorModel::moveRowToGap(int from, int gap)
{
    if (from < 0 || from >= rowCount())
        return false;
    // Gaps are counted before the move, and taking the row out shifts the rows below it up by one.
    // From row 1, gap 3 gives position 2, while gaps 1 and 2 both give position 1, which is no
    // move.
    const int to = from < gap ? gap - 1 : gap;
    if (to == from || to < 0 || to >= rowCount())
        return false;
    // Qt wants the destination as a gap in the old numbering, but QList::move takes the final
    // position. Moving row 1 to position 2 is therefore announced as 3. Qt refuses a move onto the
    // row's own place, which the check above has ruled out.
    beginMoveRows({}, from, from, {}, from < to ? to + 1 : to);
    m_rows.move(from, to);
    endMoveRows();
    emit edited();
    return true;
}

int CollectionEditorModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CollectionEditorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant CollectionEditorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = m_rows.at(index.row());
    if (index.column() == OptionsColumn) {
        // Reads the row's own flags, not valueFlags(), so the check box doesn't depend on which
        // flags the Value cells honour.
        if (role == Qt::CheckStateRole)
            return OptionFlag::has(row.flags, OptionFlag::enabled) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const QString &text = index.column() == KeyColumn     ? row.key
                          : index.column() == ValueColumn ? row.value
                                                          : row.descr;
    const bool secure = index.column() == ValueColumn && isSecureValue(index.row());
    switch (role) {
    case Qt::EditRole:
        // The edit role returns the real text even for a secure value, since the editor has to
        // work on it.
        return text;
    // Whatever leaves the table as text (drawing, copying, accessibility) is masked.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return secure ? masked(text) : text;
    default:
        return {};
    }
}

bool CollectionEditorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    Row &row = m_rows[index.row()];
    if (index.column() == OptionsColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        if (value.value<Qt::CheckState>() == Qt::Checked)
            row.flags.append(OptionFlag::enabled);
        else
            row.flags.removeAll(OptionFlag::enabled);
    } else {
        if (role != Qt::EditRole)
            return false;
        QString &text = index.column() == KeyColumn     ? row.key
                        : index.column() == ValueColumn ? row.value
                                                        : row.descr;
        // Writing the same text succeeds without any signal, so it doesn't count as an edit.
        if (text == value.toString())
            return true;
        text = value.toString();
    }
    emit dataChanged(index, index);
    emit edited();
    return true;
}

QVariant CollectionEditorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KeyColumn:
        return QStringLiteral("Key");
    case ValueColumn:
        return QStringLiteral("Value");
    case DescriptionColumn:
        return QStringLiteral("Description");
    default:
        return QString();
    }
}

Qt::ItemFlags CollectionEditorModel::flags(const QModelIndex &index) const
{
    // Rows are only dropped between rows, never on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    flags |= index.column() == OptionsColumn ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    // The table's startDrag leaves out rows without this flag.
    if (!m_rows.at(index.row()).isEmpty())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList CollectionEditorModel::mimeTypes() const
{
    return {rowMimeType};
}

QMimeData *CollectionEditorModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first dragged row moves; an empty row is not dragged.
    if (indexes.isEmpty() || !indexes.first().isValid() ||
        m_rows.at(indexes.first().row()).isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // Row 4 travels as "4", and droppedRow() parses it back. The caller takes ownership of the
    // returned object.
    data->setData(rowMimeType, QByteArray::number(indexes.first().row()));
    data->setData(sourceMimeType, m_sourceId.toUtf8());
    return data;
}

Qt::DropActions CollectionEditorModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions CollectionEditorModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool CollectionEditorModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                            const QModelIndex &parent) const
{
    return action == Qt::MoveAction && !parent.isValid() && droppedRow(data).has_value();
}

bool CollectionEditorModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                         int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Below the last row (or past the end) is the last gap above the editor's blank row.
    const int gap = row < 0 ? lastGap() : std::clamp(row, 0, lastGap());
    // canDropMimeData has already established that droppedRow() holds a value. The result is true
    // even if the row stays where it is, for example when row 2 is dropped at gap 3.
    moveRowToGap(*droppedRow(data), gap);
    return true;
}

std::optional<int> CollectionEditorModel::droppedRow(const QMimeData *data) const
{
    // The id is compared first, because a position from another model would name an unrelated row
    // here.
    if (!data || data->data(sourceMimeType) != m_sourceId.toUtf8())
        return std::nullopt;
    bool ok = false;
    const int row = QString::fromLatin1(data->data(rowMimeType)).toInt(&ok);
    if (!ok || row < 0 || row >= rowCount() || isTrailingBlankRow(row))
        return std::nullopt;
    return row;
}

int CollectionEditorModel::lastGap() const
{
    // Four rows give 3 when the last is the editor's blank row, otherwise 4. With no rows the
    // check gets -1, answers false, and the result is 0.
    return rowCount() - (isTrailingBlankRow(rowCount() - 1) ? 1 : 0);
}

bool CollectionEditorModel::isTrailingBlankRow(int row) const
{
    if (row < 0 || row != rowCount() - 1)
        return false;
    const Row &last = m_rows.at(row);
    // Stricter than isEmpty(): a loaded row or one with a description is real content, so it is
    // stored and can be named by a drop.
    return !last.loaded && last.isEmpty() && last.descr.trimmed().isEmpty();
}

} // namespace ulvo
