// Xlib only: its macros (None, Bool, Status ...) clash with Qt's headers.
#include "tests/platform/webview/XServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <memory>

namespace ulvo::test {

bool clickOnScreen(int x, int y)
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr),
                                                               &XCloseDisplay);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return false;
    const bool sent = XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime) &&
                      XTestFakeButtonEvent(display.get(), 1, True, CurrentTime) &&
                      XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    return sent;
}

bool xWindowExists(unsigned long window)
{
    // xcb answers a missing window with an error value; Xlib's default handler would exit.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)),
        &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    xcb_disconnect(connection);
    return exists;
}

} // namespace ulvo::test
