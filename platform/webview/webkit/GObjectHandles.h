#pragma once

// Owning handles for the GLib, GTK and WebKit objects the engine holds. Qt-free: only the
// engine's own translation units include it.

#include "platform/webview/webkit/X11WindowId.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

namespace ulvo::webview {

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
// A GObject reference of our own; take one with g_object_ref when the object is borrowed.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter
{
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter
{
    void operator()(GBytes *bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// A toplevel GTK window is owned by GTK's window list until it is destroyed.
struct GtkWindowDestroyer
{
    void operator()(GtkWidget *window) const { destroyEmbeddedWindow(window); }
};
using GtkWindowPtr = std::unique_ptr<GtkWidget, GtkWindowDestroyer>;

// Signal handlers connected to GObjects, disconnected together before the objects or the data
// they reach go. The objects must outlive this list.
class GSignalConnections
{
public:
    GSignalConnections() = default;
    GSignalConnections(const GSignalConnections &) = delete;
    GSignalConnections &operator=(const GSignalConnections &) = delete;
    ~GSignalConnections() { disconnectAll(); }

    void connect(gpointer instance, const char *signal, GCallback callback, gpointer data)
    {
        const gulong id = g_signal_connect(instance, signal, callback, data);
        if (id != 0)
            m_handlers.emplace_back(instance, id);
    }

    void disconnectAll()
    {
        for (const auto &[instance, id] : m_handlers)
            g_signal_handler_disconnect(instance, id);
        m_handlers.clear();
    }

private:
    std::vector<std::pair<gpointer, gulong>> m_handlers;
};

} // namespace ulvo::webview
