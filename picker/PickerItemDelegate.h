#pragma once

#include <QStyledItemDelegate>

namespace ulvo {

// Draws the picker's rows: section headers (50 high, bold label), node kinds as their
// miniatures and snippets as their name over the kinds they hold (60 high). A selected entry
// shows only as a strip at its left edge.
class PickerItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int headerHeight = 50;
    static constexpr int itemHeight = 60;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace ulvo
