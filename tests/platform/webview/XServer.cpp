// Xlib only: its macros (None, Bool, Status ...) clash with Qt's headers.
#include "tests/platform/webview/XServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <memory>

namespace ulvo::test {

// The connection lives for this one call: the unique_ptr closes it on each way out, and with no
// display it stays null and is never closed.
bool clickOnScreen(int x, int y)
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr),
                                                               &XCloseDisplay);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return false;
    // The motion has to come first, because a button event carries no position and lands wherever
    // the pointer is. Screen -1 means the screen the pointer is on.
    const bool sent = XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime) &&
                      XTestFakeButtonEvent(display.get(), 1, True, CurrentTime) &&
                      XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    // Requests wait in Xlib's buffer. XSync sends them and returns once the server has processed
    // them, though the target window may still have to handle the events.
    XSync(display.get(), False);
    return sent;
}

bool typeOnScreen(const char *text)
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr),
                                                               &XCloseDisplay);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return false;
    for (const char *c = text; *c; ++c) {
        // Latin-1 letters, digits and space are their own keysyms.
        const KeySym symbol = *c == '\n' ? XK_Return : static_cast<KeySym>(*c);
        // A code of 0 means no key on the current layout gives this symbol. Typing stops there,
        // and characters before it are not taken back.
        const KeyCode code = XKeysymToKeycode(display.get(), symbol);
        if (code == 0 || !XTestFakeKeyEvent(display.get(), code, True, CurrentTime) ||
            !XTestFakeKeyEvent(display.get(), code, False, CurrentTime))
            return false;
    }
    XSync(display.get(), False);
    return true;
}

// Asks for the window's attributes and takes any reply as proof that it exists. An unreachable
// server also gives false.
bool xWindowExists(unsigned long window)
{
    // xcb answers a missing window with an error value; Xlib's default handler would exit.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, so that must be released too.
        xcb_disconnect(connection);
        return false;
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)),
        &error);
    const bool exists = reply != nullptr;
    // Reply and error belong to the caller. One of them is null here, which free accepts.
    std::free(reply);
    std::free(error);
    xcb_disconnect(connection);
    return exists;
}

} // namespace ulvo::test
