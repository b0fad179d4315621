#pragma once

#include "picker/PickerSelectItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>

namespace ulvo {

// The picker's list as rows: the header "NODES", the node kinds that pass the filter, the header
// "SNIPPETS" and the snippets that pass it. Both headers are always there, also over a section
// that nothing passes, so the list keeps its shape while the filter narrows it. Only entry rows
// can be selected or dragged. An entry's position is its place in the filtered list, which is its
// visual order too (every node kind comes before every snippet).
class PickerListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        RowKindRole = Qt::UserRole + 1,
        PositionRole,
        MiniatureRole,
    };
    enum class RowKind { header, node, snippet };

    explicit PickerListModel(QObject *parent = nullptr);

    void setItems(const QList<PickerSelectItem> &items);
    const QList<PickerSelectItem> &items() const { return m_items; }

    // The row of the entry at `position` of the filtered list, or -1.
    int rowOf(int position) const;
    // The position in the filtered list of the entry at `row`, or -1 for a header or no row.
    int positionOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    // The row of the "SNIPPETS" header: right after the node kinds.
    int snippetHeaderRow() const { return m_nodeCount + 1; }
    QPixmap miniature(NodeType type) const;

    QList<PickerSelectItem> m_items;
    int m_nodeCount = 0;
    mutable QHash<int, QPixmap> m_miniatures;
};

} // namespace ulvo
