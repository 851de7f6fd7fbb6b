/*
 * Gets the shared session-bus connection from g_bus_get_sync and turns exit-on-close off before
 * any caller receives it, so closing the connection never ends the process.
 */
#include "platform/gtk/session_bus.h"

namespace platform::gtk {

void keep_running_when_closed(GDBusConnection* connection) {
    if (connection != nullptr) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    }
}

Result<GObjectPtr<GDBusConnection>> session_bus() {
    GError* raw_error = nullptr;
    auto connection =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!connection) {
        return Error{error ? error->message : "unknown error"};
    }
    keep_running_when_closed(connection.get());
    return connection;
}

}  // namespace platform::gtk
