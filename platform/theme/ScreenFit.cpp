/*
 * Calculates where outer frames must lie to fit a screen's available area, and corrects a live
 * window once its real frame is known. onScreen and centredOn choose a screen and hand its area to
 * fittedFrame. For a live window, fitWhenFramed installs an event filter that waits for the first
 * exposure and then queues a single fitting pass through onScreen.
 */
#include "platform/theme/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace ulvo {

namespace {

bool isFramed(const QWindow &window)
{
    if (!window.isTopLevel() || window.flags().testFlag(Qt::FramelessWindowHint))
        return false;
    switch (window.type()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
        return false;
    default:
        return true;
    }
}

// Waits for the first exposure of its window, which comes once an X11 window manager has framed
// it, and fits the window then; it goes with that exposure.
class FrameWatch : public QObject
{
public:
    // The window is the parent, so a watch whose window is never exposed is deleted with it.
    explicit FrameWatch(QWindow *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // Expose events also arrive when a window stops being exposed; the watch keeps waiting
        // then.
        if (!window->isExposed())
            return false;
        window->removeEventFilter(this);
        // After the exposure is handled: a geometry change from inside it would come back here.
        QMetaObject::invokeMethod(
            window, [window] { fit(window); }, Qt::QueuedConnection);
        // Deferred because this object's filter is still running. The queued call has the window
        // as its context and captures nothing of the watch, so it outlives it.
        deleteLater();
        return false;
    }

private:
    static void fit(QWindow *window)
    {
        if (window->windowStates() != Qt::WindowNoState)
            return;
        const QMargins margins = window->frameMargins();
        // No frame reported even now: there is no window manager, or it draws none.
        if (margins.isNull())
            return;
        // With a top margin of 38, a geometry top of 10 means a frame top of -28; fitted to an
        // area starting at 0, the geometry moves to 38.
        const QRect frame = window->geometry().marginsAdded(margins);
        const QRect fitted = ScreenFit::onScreen(frame, window->screen());
        if (fitted != frame)
            window->setGeometry(fitted.marginsRemoved(margins));
    }
};

} // namespace

QMargins ScreenFit::frameMargins(const QWindow *window)
{
    if (!window)
        return kFrameAllowance;
    if (!isFramed(*window))
        return {};
    const QMargins reported = window->frameMargins();
    return reported.isNull() ? kFrameAllowance : reported;
}

QRect ScreenFit::fittedFrame(QRect frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    // Shrinking comes first: std::clamp needs its lower bound not above its upper one, which a
    // frame larger than the area would break.
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a frame 800
    // wide can start at 1120 at most.
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

const QScreen *ScreenFit::screenFor(const QRect &frame, const QScreen *fallback)
{
    if (const QScreen *under = QGuiApplication::screenAt(frame.center()))
        return under;
    return fallback ? fallback : QGuiApplication::primaryScreen();
}

QRect ScreenFit::onScreen(const QRect &frame, const QScreen *fallback)
{
    const QScreen *screen = screenFor(frame, fallback);
    return screen ? fittedFrame(frame, screen->availableGeometry()) : frame;
}

QRect ScreenFit::centredOn(QRect frame, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    const QRect available = screen->availableGeometry();
    frame.moveCenter(available.center());
    return fittedFrame(frame, available);
}

void ScreenFit::fitWhenFramed(QWindow *window)
{
    if (window && isFramed(*window))
        new FrameWatch(window);
}

} // namespace ulvo
