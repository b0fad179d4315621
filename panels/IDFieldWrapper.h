#pragma once

#include <QWidget>

namespace ulvo {

// The frame around a node's id in the node section: a one-point border with 6-point corners in
// the secondary label colour, 3 points above and below and 4 points beside what it holds.
class IDFieldWrapper : public QWidget
{
    Q_OBJECT

public:
    explicit IDFieldWrapper(QWidget *content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
