#pragma once

#include <QRect>

class QScreen;

namespace ulvo {

// Keeps windows wholly on a screen, as the desktop does not: a frame saved on a screen that is
// gone, or larger than the screen a window opens on, would otherwise open partly out of reach.
// Frames here are outer frames, the window system's decoration included (QWidget::frameGeometry,
// or the geometry with the window handle's frame margins added). Main thread only.
class ScreenFit
{
public:
    // `frame` moved, and shrunk where it must be, to lie wholly inside `available`.
    static QRect fittedFrame(QRect frame, const QRect &available);
    // The screen a frame belongs to: the one under its centre, else `fallback`, else the primary
    // screen. Null only without any screen.
    static const QScreen *screenFor(const QRect &frame, const QScreen *fallback);
    // `frame` fitted into the available area of the screen it belongs to.
    static QRect onScreen(const QRect &frame, const QScreen *fallback);
    // `frame` centred in the available area of `screen` (the primary one when null), and
    // shrunk where it must be: where a window opens that has no frame of its own yet.
    static QRect centredOn(QRect frame, const QScreen *screen);
};

} // namespace ulvo
