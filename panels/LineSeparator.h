#pragma once

#include <QWidget>

namespace ulvo {

// A one-point separator line in the named colour "topSeparator". It fixes its own height, so
// its users only place it (in a layout or by pinning its sides).
class LineSeparator : public QWidget
{
    Q_OBJECT

public:
    explicit LineSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
