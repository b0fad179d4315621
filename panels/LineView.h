#pragma once

#include <QWidget>

namespace ulvo {

// A surface filled with the named colour "primaryBorderColor"; its user gives it its size
// (usually one point high or wide) to make a border line.
class LineView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
