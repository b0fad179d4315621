#pragma once

#include <QMargins>
#include <QRect>

class QScreen;
class QWindow;

namespace ulvo {

// Keeps windows wholly on a screen, as the desktop does not: a frame saved on a screen that is
// gone, or larger than the screen a window opens on, would otherwise open partly out of reach.
// Frames here are outer frames, the window system's decoration included (the geometry with
// `frameMargins` added). Main thread only.
//
// On X11 the window manager draws the frame, and only once the window is shown: until then the
// window system reports no frame at all. A window placed then makes room for `kFrameAllowance`,
// and `fitWhenFramed` moves it once more if the frame it then gets is not wholly on the screen.
class ScreenFit
{
public:
    // Room for a frame that is not known yet: the title bar of the common X11 window managers at
    // scale 1 is up to 38 pixels tall, their borders a few pixels wide. Larger than a frame, it
    // only leaves a gap; smaller, it would leave the title bar past the top of the screen.
    static constexpr QMargins kFrameAllowance{4, 38, 4, 4};

    // The frame the window system puts around `window`, as margins around its geometry: the
    // margins it reports; `kFrameAllowance` while it reports none for a window it frames (or
    // there is no window yet); none for a window without a frame (frameless, a pop-up, a tool
    // tip, a splash screen, a window inside another).
    static QMargins frameMargins(const QWindow *window);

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

    // When `window` is first exposed with a frame the window system reports, moves it, and
    // shrinks it where it must be, so that this frame is wholly on its screen; a window that is
    // maximised, full screen or minimised by then is left alone. Call it where the window is
    // placed as it is shown.
    static void fitWhenFramed(QWindow *window);
};

} // namespace ulvo
