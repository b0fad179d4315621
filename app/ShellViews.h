#pragma once

#include <QColor>
#include <QSplitter>
#include <QWidget>

namespace ulvo {

// The root of the tab pane: fills itself with a colour the tab pane chooses per pane and theme.
class TabContainerBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit TabContainerBackgroundView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor;
};

// A split view whose dividers are drawn as thin lines in the primary border colour (the panels
// that split an editor from its options use it).
class LinedSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit LinedSplitView(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    QSplitterHandle *createHandle() override;
};

} // namespace ulvo
