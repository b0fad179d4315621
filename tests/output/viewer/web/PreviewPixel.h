#pragma once

#include "output/viewer/PreviewController.h"
#include "tests/support/WaitTimeout.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace ulvo::test {

// Whether the preview's web view shows `colour` at `at` on the X server within the wait. A screen
// grab is a large round trip: asked for at every turn of the event loop it keeps the X server
// from ever showing the page, so it is asked for four times a second.
inline bool waitForPreviewPixel(const PreviewController &preview, QRgb colour, QPoint at)
{
    QWidget *window = preview.view()->window();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitTimeoutMs) {
        QTest::qWait(250);
        const QPoint inWindow = preview.browser()->mapTo(window, at);
        if (window->screen()->grabWindow(window->winId()).toImage().pixel(inWindow) == colour)
            return true;
    }
    return false;
}

} // namespace ulvo::test
