#pragma once

#include <QStyledItemDelegate>

#include <memory>

namespace ulvo {

class SnippetSelectItemView;

// Draws the picker's rows: section headers (50 high, bold label), node kinds as their
// miniatures and snippets as their tiles (60 high). A selected entry shows only as a strip at its
// left edge.
class PickerItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int headerHeight = 50;
    static constexpr int itemHeight = 60;

    explicit PickerItemDelegate(QObject *parent = nullptr);
    ~PickerItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // One snippet cell, never shown, that paints every snippet row in turn: a list of a thousand
    // snippets needs no thousand widgets.
    std::unique_ptr<SnippetSelectItemView> m_snippetCell;
};

} // namespace ulvo
