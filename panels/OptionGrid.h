#pragma once

#include <QGridLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace ulvo {

// One (title, control) row of an OptionGrid. Rows are values that refer to their widgets
// weakly, so a check box may keep the rows it shows and hides without owning them.
struct GridRow
{
    QPointer<QWidget> title;
    QPointer<QWidget> control;

    void setHidden(bool hidden) const;
    bool isHidden() const;
};

// The layout of an OptionGrid, for grids laid out by hand too: titles in column 0, controls in
// column 1 (which takes the spare width), 2 points between them, 12 between rows and 10 after the
// controls. Those last 10 points give way where the rows would not fit otherwise, so the grid
// asks for no more than its rows need.
class OptionGridLayout : public QGridLayout
{
public:
    explicit OptionGridLayout(QWidget *parent = nullptr);

    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
};

// A grid of titled option rows: titles right-aligned in a 140-point column (wider, up to
// maxTitleWidth, where a title needs it to stay on one line; narrower in a narrow panel),
// controls beside them with 2 points before and 10 after (fewer where the rows would not fit
// otherwise), 12 points between rows.
class OptionGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int titleWidth = 140;
    static constexpr int maxTitleWidth = 200;
    static constexpr int rowSpacing = 12;
    static constexpr int trailingMargin = 10;

    explicit OptionGrid(QWidget *parent = nullptr);

    // Appends a row titled `title` (an empty title leaves the title cell blank) holding
    // `control`, which the grid takes as its child.
    GridRow addRow(const QString &title, QWidget *control);
    // A row title as the grid makes them, for grids laid out by hand: right-aligned, the column's
    // width (or its own line) while there is room, down to its own text in a narrow panel.
    static QLabel *makeRowTitle(const QString &title);
    int rowCount() const { return m_rows; }

private:
    OptionGridLayout *m_layout = nullptr;
    int m_rows = 0;
};

} // namespace ulvo
