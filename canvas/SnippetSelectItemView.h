#pragma once

#include <QColor>
#include <QWidget>

namespace ulvo {

class SnippetView;

// The node picker's cell for one snippet: its tile in a 275 by 56 point cell, 20 points in from
// the left and centred in height, with a 10-point bar along the left edge in the selection colour
// while the entry is selected. A tile wider than the cell leaves room is cut to fit, its name
// ending in an ellipsis. The picker's list paints its snippet rows with one such cell.
class SnippetSelectItemView : public QWidget
{
    Q_OBJECT

public:
    // `title` is the snippet's name, shown on the tile.
    explicit SnippetSelectItemView(const QString &title, QWidget *parent = nullptr);

    SnippetView *tile() const { return m_tile; }
    void setTitle(const QString &title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The colour of the selection bar: the system's selected-content background.
    static QColor selectionColor();

    static constexpr int kWidth = 275;
    static constexpr int kHeight = 56;
    static constexpr int kSelectionBarWidth = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTile();

    SnippetView *m_tile;
    bool m_selected = false;
};

} // namespace ulvo
