/*
 * Presents a flat list of entries as rows with two section headers, the first at row 0 and the
 * second after the nodes. A position counts entries and a row counts headers too; rowOf and
 * positionOf convert between them, and data and flags rely on positionOf to tell headers from
 * entries. With 3 nodes and 2 snippets, rows 1 to 3 are nodes, row 4 is a header and rows 5 and 6
 * are snippets.
 */
#include "picker/PickerListModel.h"

#include "base/WindowText.h"
#include "picker/NodePickerItemView.h"

#include <algorithm>

namespace ulvo {

PickerListModel::PickerListModel(QObject *parent) : QAbstractListModel(parent)
{}

void PickerListModel::setItems(const QList<PickerSelectItem> &items)
{
    beginResetModel();
    m_items = items;
    m_nodeCount = int(std::count_if(m_items.cbegin(), m_items.cend(),
                                    [](const PickerSelectItem &item) { return item.isNode(); }));
    // Views read the rows again on this signal, so the entries and m_nodeCount must already agree.
    endResetModel();
}

int PickerListModel::rowOf(int position) const
{
    if (position < 0 || position >= m_items.size())
        return -1;
    // Holds only if all nodes precede the snippets in m_items. With 3 nodes, position 2 is row 3
    // and position 3 is row 5.
    return position < m_nodeCount ? position + 1 : position + 2;
}

int PickerListModel::positionOf(int row) const
{
    if (row <= 0 || row == snippetHeaderRow() || row >= rowCount())
        return -1;
    return row < snippetHeaderRow() ? row - 1 : row - 2;
}

int PickerListModel::rowCount(const QModelIndex &parent) const
{
    // The entries and both headers.
    return parent.isValid() ? 0 : int(m_items.size()) + 2;
}

QVariant PickerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int position = positionOf(index.row());
    if (position < 0) {
        switch (role) {
        case Qt::DisplayRole:
            return index.row() == 0 ? QStringLiteral("NODES") : QStringLiteral("SNIPPETS");
        case RowKindRole:
            return int(RowKind::header);
        default:
            return {};
        }
    }
    const PickerSelectItem &item = m_items[position];
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::ToolTipRole:
        return boundedWindowText(item.doc);
    case RowKindRole:
        return int(item.isNode() ? RowKind::node : RowKind::snippet);
    case PositionRole:
        return position;
    case MiniatureRole:
        return item.isNode() ? QVariant(miniature(item.nodeType)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags PickerListModel::flags(const QModelIndex &index) const
{
    // Headers, and an invalid index with its row of -1, can be neither selected nor dragged.
    if (positionOf(index.row()) < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QPixmap PickerListModel::miniature(NodeType type) const
{
    // Drawing a node view costs a scene render: each kind is drawn once per list.
    const auto found = m_miniatures.constFind(rawValue(type));
    if (found != m_miniatures.cend())
        return *found;
    const QPixmap image = NodePickerItemView::miniature(type);
    // A null pixmap is kept as well, so a kind that cannot be drawn is not tried again; setItems
    // leaves these entries in place.
    m_miniatures.insert(rawValue(type), image);
    return image;
}

} // namespace ulvo
