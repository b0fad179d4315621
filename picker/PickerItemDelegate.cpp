/*
 * Paints the picker's rows from the roles that PickerListModel answers, branching on the row kind.
 * Headers and nodes are drawn directly with the painter, while a snippet row is handed to one
 * reused widget that is filled in and rendered at the row's place. sizeHint uses the same row kind
 * to choose the height.
 */
#include "picker/PickerItemDelegate.h"

#include "canvas/SnippetSelectItemView.h"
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

PickerItemDelegate::PickerItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_snippetCell(std::make_unique<SnippetSelectItemView>(QString()))
{}

// Defined here, where SnippetSelectItemView is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
PickerItemDelegate::~PickerItemDelegate() = default;

void PickerItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The painter is shared with the view's other rows, so each way out of this method has to
    // restore it.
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
        // The cell still holds the title and selection of the snippet painted before, so both are
        // set anew for every row.
        m_snippetCell->setTitle(index.data(Qt::DisplayRole).toString());
        m_snippetCell->setSelected(option.state & QStyle::State_Selected);
        painter->translate(rect.topLeft());
        // DrawChildren without DrawWindowBackground leaves out the cell's own background, so what
        // the view painted beneath stays visible.
        m_snippetCell->render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->restore();
        return;
    }
    // Reached by node rows only, and after the miniature, so the strip lies on top of it.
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
    // Without a laid-out rectangle the miniature's width of 275 stands in.
    const int width = option.rect.width() > 0 ? option.rect.width() : NodePickerItemView::width;
    return QSize(width,
                 rowKind(index) == PickerListModel::RowKind::header ? headerHeight : itemHeight);
}

} // namespace ulvo
