#pragma once

#include "app/TabPane.h"
#include "platform/theme/NamedColors.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace ulvo {

// One tab of the row: the pane it stands for and its title; its text frame exists once the
// control has been laid out.
struct TabSelectItem
{
    int tag = 0;
    QString title;
    std::optional<QRectF> rect;
};

class TabSelectControlDelegate
{
public:
    virtual ~TabSelectControlDelegate() = default;
    virtual void selectPane(TabPane pane) = 0;
};

// The row of text tabs above the tab pane: the selected tab sits in a rounded pill, the tab under
// the pointer in a lighter one, and a click reports the tab's pane to the delegate (also for the
// tab already selected). Main thread only.
class TabSelectControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal xOffset = 6.0;
    static constexpr qreal marginBetweenItems = 24.0;

    explicit TabSelectControl(QWidget *parent = nullptr);

    void setItems(const QList<TabSelectItem> &items);
    const QList<TabSelectItem> &items() const { return m_items; }
    // The item with the tag becomes selected; none when no item has it.
    void selectTag(std::optional<int> tag);
    std::optional<int> selectedTag() const;
    std::optional<int> hoverTag() const;
    void setDelegate(TabSelectControlDelegate *delegate) { m_delegate = delegate; }
    // The appearance the tabs are drawn in: the window's when none, else the one given (the
    // Output pane draws the row in its editor theme's).
    void setAppearance(std::optional<NamedColors::Appearance> appearance);
    std::optional<NamedColors::Appearance> appearance() const { return m_appearance; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Lays the items out in the control's current height.
    QSizeF fittingSize();
    // The item hit at a point of the control: its rect widened by xOffset left and right and 8
    // points above and below.
    std::optional<qsizetype> itemAt(const QPointF &point) const;

    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<TabSelectItem> m_items;
    std::optional<qsizetype> m_selected;
    std::optional<qsizetype> m_hover;
    TabSelectControlDelegate *m_delegate = nullptr;
    std::optional<NamedColors::Appearance> m_appearance;
};

} // namespace ulvo
