/*
 * Reads the X window id behind a GTK widget, or 0 when it is unrealized or not on X11.
 */
#include "platform/webview/X11WindowId.h"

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

} // namespace ulvo::webview
