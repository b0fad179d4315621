// A Secret Service that hangs: it owns org.freedesktop.secrets on the session bus and takes every
// call made to it without ever answering. One call of its own is answered: Calls() on
// /org/ulvo/test (org.ulvo.test.Stalled) gives the number of calls it left hanging. The bus
// delivers one connection's messages in order, so a client that asks after its other calls learns
// whether any of them reached the service.
#include <gio/gio.h>

#include <stdio.h>

static const gchar kTestInterface[] = "org.ulvo.test.Stalled";
static const gchar kIntrospection[] =
    "<node><interface name='org.ulvo.test.Stalled'>"
    "<method name='Calls'><arg type='i' direction='out'/></method>"
    "</interface></node>";

static gint held;

static GDBusMessage *holdCalls(GDBusConnection *connection, GDBusMessage *message,
                               gboolean incoming, gpointer data)
{
    (void)connection;
    (void)data;
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_interface(message), kTestInterface) == 0)
        return message;
    g_atomic_int_inc(&held);
    // Dropped here, the call gets no reply and no error: its caller waits.
    g_object_unref(message);
    return NULL;
}

static void answerCalls(GDBusConnection *connection, const gchar *sender, const gchar *path,
                        const gchar *interface, const gchar *method, GVariant *parameters,
                        GDBusMethodInvocation *invocation, gpointer data)
{
    (void)connection;
    (void)sender;
    (void)path;
    (void)interface;
    (void)method;
    (void)parameters;
    (void)data;
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(i)", g_atomic_int_get(&held)));
}

static void nameLost(GDBusConnection *connection, const gchar *name, gpointer loop)
{
    (void)connection;
    fprintf(stderr, "stalled_secret_service: could not own %s\n", name);
    g_main_loop_quit(loop);
}

int main(void)
{
    GError *error = NULL;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "stalled_secret_service: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) {
        fprintf(stderr, "stalled_secret_service: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    const GDBusInterfaceVTable vtable = {answerCalls, NULL, NULL, {0}};
    if (!g_dbus_connection_register_object(bus, "/org/ulvo/test", node->interfaces[0], &vtable,
                                           NULL, NULL, &error)) {
        fprintf(stderr, "stalled_secret_service: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    g_dbus_connection_add_filter(bus, holdCalls, NULL, NULL);

    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    const guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.secrets",
                                                     G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, NULL,
                                                     nameLost, loop, NULL);
    // Runs until the name is lost or the bus goes away (which ends the process).
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    return 1;
}
