#pragma once

// Kept apart because Xlib's macros (None, Bool, Status ...) clash with Qt's headers.

typedef struct _GtkWidget GtkWidget;

namespace ulvo::webview {

// The X11 id of a realized GTK window, 0 when it has none (not on X11).
unsigned long x11WindowId(GtkWidget *window);

// Destroys a GTK window whose X window an embedder may already have destroyed with its own: the
// X errors of that are expected and ignored.
void destroyEmbeddedWindow(GtkWidget *window);

} // namespace ulvo::webview
