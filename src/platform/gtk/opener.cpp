/*
 * Hands addresses and files to the desktop's default applications without blocking the caller.
 * Each launch and each file-manager call is posted to the default main context with
 * g_main_context_invoke. It carries a heap object, a copied string or a RevealRequest, whose
 * ownership passes to the posted callback and then to the completion handler that frees it.
 * open_uri_with_default_handler checks the address at once and then queues the launch.
 * reveal_item_in_dir asks the file manager's ShowItems over the session bus and falls back to
 * launching the parent folder when there is no bus or the call fails. A failed launch after the
 * hand-over only becomes a warning.
 */
#include "platform/gtk/opener.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/session_bus.h"

namespace platform::gtk {

namespace {

// Owns a heap string across a callback of the main loop.
std::string* copy_of(const std::string& text) {
    // The caller hands the result to g_main_context_invoke; launch passes it on to on_launched,
    // which frees it.
    return new std::string(text);
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the string that launch passed on, so it is freed whether the launch
    // worked or not.
    std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
    GError* raw_error = nullptr;
    g_app_info_launch_default_for_uri_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    if (error) {
        // Only logged: the caller was already told success when the launch was queued.
        g_warning("cannot open %s: %s", uri->c_str(), error->message);
    }
}

// Runs on the default main context: the launch context belongs to the display there.
gboolean launch(gpointer data) {
    auto* uri = static_cast<std::string*>(data);
    // Stays empty when no display is open, and the launch then goes without a launch context.
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
        // gdk_display_get_app_launch_context returns a new reference, hence adopt rather than ref.
        context = GObjectPtr<GAppLaunchContext>::adopt(
            G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    }
    // The string now belongs to on_launched; launch must not free it.
    g_app_info_launch_default_for_uri_async(uri->c_str(), context.get(), nullptr, on_launched, uri);
    return G_SOURCE_REMOVE;
}

void launch_later(const std::string& uri) {
    // A copy, because the caller's string may be gone before the main context runs launch.
    g_main_context_invoke(nullptr, launch, copy_of(uri));
}

struct RevealRequest {
    std::string path;
    std::string uri;
    // RevealRequest: everything show_items needs, owned by whichever callback currently holds the
    // pointer.
    GObjectPtr<GDBusConnection> connection;  // none: no session bus
};

void open_parent_folder(const RevealRequest& request) {
    // For "/home/a/b.txt" this gives "/home/a"; for the folder "/home/a" it gives "/home", so the
    // folder itself is not opened.
    GCharPtr parent(g_path_get_dirname(request.path.c_str()));
    GCharPtr uri(g_filename_to_uri(parent.get(), nullptr, nullptr));
    // If the folder name cannot become a URI, nothing is opened and nothing is reported.
    if (uri) {
        launch_later(uri.get());
    }
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorPtr error(raw_error);
    // Any error reply falls back to the parent folder, including a bus with no file manager and
    // the 10 s timeout; the error itself is dropped.
    if (!reply) {
        open_parent_folder(*request);
    }
}

gboolean show_items(gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    // No session bus was found when the request was made, so the file manager cannot be asked.
    if (!request->connection) {
        open_parent_folder(*request);
        return G_SOURCE_REMOVE;
    }
    // A NULL-terminated array, as the ^as format of g_variant_new expects.
    const gchar* uris[] = {request->uri.c_str(), nullptr};
    GDBusConnection* connection = request->connection.get();
    // ShowItems takes the URIs and a startup id, sent empty. After 10000 ms without an answer the
    // call fails and on_shown falls back. The request's ownership moves to on_shown.
    g_dbus_connection_call(connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_shown, request.release());
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> open_uri_with_default_handler(const std::string& uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme) {
        return Error{"cannot open \"" + uri + "\": not an absolute address"};
    }
    // file: addresses go by the file's type, which the launch looks up itself.
    if (g_ascii_strcasecmp(scheme.get(), "file") != 0) {
        // Only checks that a handler exists; it is released at once, and the launch looks the
        // handler up again.
        auto handler = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
        if (!handler) {
            return Error{"cannot open \"" + uri + "\": no application handles " + scheme.get() +
                         ": addresses"};
        }
    }
    // Success means only that the launch was queued.
    launch_later(uri);
    return success();
}

Result<void> reveal_item_in_dir(const std::string& path) {
    if (!g_path_is_absolute(path.c_str())) {
        return Error{"cannot show \"" + path + "\": not an absolute path"};
    }
    // Checked now; the file may still vanish before the file manager is asked.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        return Error{"cannot show \"" + path + "\": no such file or folder"};
    }
    GError* raw_error = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!uri) {
        // The path is absolute here, so a failure comes from the conversion itself and raw_error
        // carries the reason.
        return Error{"cannot show \"" + path + "\": " + error->message};
    }
    auto bus = session_bus();
    // A missing session bus is not an error here: the request goes on with no connection and ends
    // up opening the parent folder.
    GObjectPtr<GDBusConnection> connection = bus ? std::move(*bus) : GObjectPtr<GDBusConnection>();
    // The RevealRequest's ownership passes to show_items.
    g_main_context_invoke(nullptr, show_items, new RevealRequest{path, uri.get(), std::move(connection)});
    return success();
}

}  // namespace platform::gtk
