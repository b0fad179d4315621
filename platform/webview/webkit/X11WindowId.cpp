/*
 * Both functions ask GDK at run time whether X11 is in use, so neither makes an X11 call on
 * another backend.
 */
#include "platform/webview/webkit/X11WindowId.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace ulvo::webview {

unsigned long x11WindowId(GtkWidget *window)
{
    GdkWindow *gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow))
        return 0;
    return gdk_x11_window_get_xid(gdkWindow);
}

void destroyEmbeddedWindow(GtkWidget *window)
{
    GdkDisplay *display = gtk_widget_get_display(window);
    const bool x11 = display && GDK_IS_X11_DISPLAY(display);
    if (x11)
        gdk_x11_display_error_trap_push(display);
    // The trap must already be pushed here, since destroying may send requests for a vanished X
    // window.
    gtk_widget_destroy(window);
    if (x11)
        gdk_x11_display_error_trap_pop_ignored(display);
}

} // namespace ulvo::webview
