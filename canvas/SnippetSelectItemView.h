#pragma once

#include <QWidget>

namespace ulvo {

class SnippetView;

// The node picker's entry for one snippet: its tile in a 275 by 56 point cell, with a 10-point
// bar along the left edge in the selection colour while the entry is selected.
class SnippetSelectItemView : public QWidget
{
    Q_OBJECT

public:
    // `title` is the snippet's name, shown on the tile.
    explicit SnippetSelectItemView(const QString &title, QWidget *parent = nullptr);

    SnippetView *tile() const { return m_tile; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    static constexpr int kSelectionBarWidth = 10;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SnippetView *m_tile;
    bool m_selected = false;
};

} // namespace ulvo
