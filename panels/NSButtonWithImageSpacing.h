#pragma once

#include <QToolButton>

namespace ulvo {

// An image button drawn inside its bounds inset by the two paddings on each side, so its image
// keeps clear of the edges of a larger clickable area.
class NSButtonWithImageSpacing : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(qreal verticalImagePadding MEMBER verticalImagePadding)
    Q_PROPERTY(qreal horizontalImagePadding MEMBER horizontalImagePadding)

public:
    using QToolButton::QToolButton;

    qreal verticalImagePadding = 0;
    qreal horizontalImagePadding = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
