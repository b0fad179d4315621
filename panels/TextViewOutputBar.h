#pragma once

#include <QWidget>

namespace ulvo {

// A tool strip in the editor theme's background colour with a one-point "primaryBorderColor"
// line along its top. Its user adds the bar's buttons.
class TextViewOutputBar : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
