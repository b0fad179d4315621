#pragma once

#include <QWidget>

namespace ulvo {

// The bar under the canvas: the canvas background with a one-point border along its top edge.
// It holds the zoom and selection controls the controller puts into it.
class CanvasBottomBar : public QWidget
{
public:
    explicit CanvasBottomBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
