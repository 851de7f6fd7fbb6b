#include "platform/gtk/notifications.h"

#include <gio/gio.h>

#include <mutex>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/session_bus.h"

namespace platform::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

struct PendingNotification {
    std::string app_id;
    std::string app_name;
    std::string title;
    std::string body;
};

// What the server can do, asked once per process. Until the answer is in, notifications
// wait in `waiting` so that each body is escaped (or not) the way the server reads it.
struct ServerCapabilities {
    enum class State { unknown, asking, known };
    std::mutex mutex;
    // The bus connection stays referenced: GIO drops the shared connection with its last
    // reference, and messages still queued for sending would go with it.
    GObjectPtr<GDBusConnection> connection;
    State state = State::unknown;
    bool body_markup = false;
    std::vector<PendingNotification> waiting;
};

ServerCapabilities& capabilities() {
    static ServerCapabilities* instance = new ServerCapabilities;  // lives until exit
    return *instance;
}

// Sends Notify without asking for the reply: nothing waits for the server, and a server
// that refuses the notification changes nothing for the caller.
void notify(GDBusConnection* connection, const PendingNotification& n, bool body_markup) {
    const std::string body = body_markup ? escape_body_markup(n.body) : n.body;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(n.app_id.c_str()));
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), 0u, n.app_id.c_str(),
                                         n.title.c_str(), body.c_str(), nullptr, &hints, -1);
    g_dbus_connection_call(connection, kService, kPath, kInterface, "Notify", parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer) {
    auto* connection = G_DBUS_CONNECTION(source);
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(connection, result, &raw_error));
    GErrorPtr error(raw_error);

    bool body_markup = false;
    if (reply) {
        GVariantIter* iter = nullptr;
        const gchar* capability = nullptr;
        g_variant_get(reply.get(), "(as)", &iter);
        while (g_variant_iter_loop(iter, "&s", &capability)) {
            body_markup = body_markup || g_strcmp0(capability, "body-markup") == 0;
        }
        g_variant_iter_free(iter);
    }

    std::vector<PendingNotification> waiting;
    {
        ServerCapabilities& caps = capabilities();
        std::lock_guard lock(caps.mutex);
        // Without an answer the next notification asks again; these go out as plain text.
        caps.state = reply ? ServerCapabilities::State::known : ServerCapabilities::State::unknown;
        caps.body_markup = body_markup;
        waiting.swap(caps.waiting);
    }
    for (const PendingNotification& n : waiting) {
        notify(connection, n, body_markup);
    }
    g_object_unref(connection);
}

// Asks for the capabilities from the default main context, so that the answer is
// handled there whatever thread the first notification came from.
gboolean ask_capabilities(gpointer data) {
    auto* connection = static_cast<GDBusConnection*>(data);  // owned reference, passed on
    g_dbus_connection_call(connection, kService, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities,
                           nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::string escape_body_markup(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (char c : body) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Result<void> send_desktop_notification(const std::string& app_id, const std::string& app_name,
                                       const std::string& title, const std::string& body) {
    auto bus = session_bus();
    if (!bus) {
        return Error{"no session bus for desktop notifications: " + bus.error().text};
    }
    GObjectPtr<GDBusConnection> connection = std::move(*bus);
    // The bus dropped this process's connection earlier: nothing can be handed over.
    if (g_dbus_connection_is_closed(connection.get())) {
        return Error{"no desktop notifications: the session bus closed the connection"};
    }

    PendingNotification n{app_id, app_name, title, body};
    ServerCapabilities& caps = capabilities();
    std::unique_lock lock(caps.mutex);
    if (caps.connection != connection) {
        caps.connection = connection;
    }
    switch (caps.state) {
        case ServerCapabilities::State::known: {
            const bool body_markup = caps.body_markup;
            lock.unlock();
            notify(connection.get(), n, body_markup);
            break;
        }
        case ServerCapabilities::State::asking:
            caps.waiting.push_back(std::move(n));
            break;
        case ServerCapabilities::State::unknown:
            caps.state = ServerCapabilities::State::asking;
            caps.waiting.push_back(std::move(n));
            lock.unlock();
            g_main_context_invoke(nullptr, ask_capabilities, connection.release());
            break;
    }
    return success();
}

}  // namespace platform::gtk
