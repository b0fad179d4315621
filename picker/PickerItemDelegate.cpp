#include "picker/PickerItemDelegate.h"

#include "picker/NodePickerItemView.h"
#include "picker/PickerListModel.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>

namespace ulvo {

namespace {

PickerListModel::RowKind rowKind(const QModelIndex &index)
{
    return PickerListModel::RowKind(index.data(PickerListModel::RowKindRole).toInt());
}

} // namespace

void PickerItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    const QRect rect = option.rect;
    const PickerListModel::RowKind kind = rowKind(index);
    if (kind == PickerListModel::RowKind::header) {
        painter->setFont(Fonts::systemFont(16, Fonts::Weight::Bold));
        painter->setPen(NamedColors::color(QStringLiteral("secondaryLabelColor")));
        painter->drawText(rect.adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    if (kind == PickerListModel::RowKind::node) {
        const QPixmap miniature = index.data(PickerListModel::MiniatureRole).value<QPixmap>();
        if (!miniature.isNull()) {
            painter->drawPixmap(rect.topLeft(), miniature);
        } else {
            // A kind without a registered family still needs a name to be picked by.
            painter->setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(rect.adjusted(2 * NodePickerItemView::stripWidth, 0, -10, 0),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
        }
    } else {
        const QRect text = rect.adjusted(20, 10, -10, -10);
        painter->setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width()));
        painter->setFont(Fonts::systemFont(11));
        painter->setPen(NamedColors::color(QStringLiteral("secondaryLabelColor")));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                          painter->fontMetrics().elidedText(
                              index.data(PickerListModel::SnippetKindsRole).toString(),
                              Qt::ElideRight, text.width()));
    }
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(QRect(rect.left(), rect.top(), NodePickerItemView::stripWidth,
                                NodePickerItemView::height),
                          NamedColors::color(QStringLiteral("selectedContentBackgroundColor")));
    }
    painter->restore();
}

QSize PickerItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : NodePickerItemView::width;
    return QSize(width,
                 rowKind(index) == PickerListModel::RowKind::header ? headerHeight : itemHeight);
}

} // namespace ulvo
