#include "platform/theme/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ulvo {

QRect ScreenFit::fittedFrame(QRect frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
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

} // namespace ulvo
