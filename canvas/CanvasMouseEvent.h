#pragma once

#include <QPoint>
#include <QPointF>
#include <Qt>

namespace ulvo {

// One pointer event as the canvas and its node views handle it: where it happened on the
// canvas and how far the pointer moved since the previous event, both in canvas points (so a
// dragged node stays under the pointer at every zoom), plus the button, modifiers and the
// screen position at which menus pop up.
struct CanvasMouseEvent
{
    QPointF point;
    QPointF delta;
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
    QPoint screenPos;

    bool isRightButton() const { return button == Qt::RightButton; }
    // Ctrl stands where the desktop of another platform has Command: with Shift it extends a
    // selection instead of replacing it.
    bool isAdditive() const
    {
        return modifiers.testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier);
    }
};

} // namespace ulvo
