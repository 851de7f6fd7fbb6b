/* A bare WebKitGTK window for the whole-process benchmarks: one 1280x800 window with one
 * web view on the address given, and the script message handler "eco", which answers
 * every window.webkit.messageHandlers.eco.postMessage(value) with the value itself.
 *
 *     velto_bench_bare_webview URL
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean on_eco(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) {
    (void)manager;
    (void)data;
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: %s URL\n", argv[0]);
        return 2;
    }
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::eco", G_CALLBACK(on_eco), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "eco", NULL);

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    g_object_unref(manager);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare webview");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
