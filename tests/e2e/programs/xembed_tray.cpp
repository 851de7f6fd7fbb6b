// A minimal XEmbed system tray for the end-to-end tests: it owns the screen's
// _NET_SYSTEM_TRAY_S<n> selection, announces itself with a MANAGER message on the root
// window, and docks every icon that asks (SYSTEM_TRAY_REQUEST_DOCK) into a GtkSocket of its
// own window. It prints "ready" once it owns the selection, then "docked 0x<plug window>"
// and "undocked 0x<plug window>", and runs until standard input ends.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The value in data.l[1] of a _NET_SYSTEM_TRAY_OPCODE message that asks to dock an icon; messages
// with other opcodes pass through the filter.
constexpr long kRequestDock = 0;

// The box that holds one socket per docked icon; set in main before the filter is installed, so
// dock never sees it null.
GtkWidget* icons = nullptr;
// Stays None until main interns the opcode atom, which happens before the event filter is added.
Atom opcode_atom = None;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// For example, 0x3a00007 comes out as "0x3a00007", in lowercase hex.
std::string hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// Each request adds its own 32x32 socket at the end of the row; both signals are connected before
// gtk_socket_add_id, so the embedding's plug-added is reported.
void dock(Window plug) {
    GtkWidget* socket = gtk_socket_new();
    gtk_widget_set_size_request(socket, 32, 32);
    gtk_box_pack_start(GTK_BOX(icons), socket, FALSE, FALSE, 0);
    gtk_widget_show(socket);
    g_signal_connect(socket, "plug-added", G_CALLBACK(+[](GtkSocket* s, gpointer) {
                         say("docked " + hex(GDK_WINDOW_XID(gtk_socket_get_plug_window(s))));
                     }),
                     nullptr);
    // Returning FALSE lets GTK destroy the socket, so the row shrinks again when an icon leaves.
    g_signal_connect(socket, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) -> gboolean {
                         say("undocked");
                         return FALSE;  // the socket goes with its plug
                     }),
                     nullptr);
    gtk_socket_add_id(GTK_SOCKET(socket), plug);
}

// The filter sits on the manager window, the one icons send their dock requests to; l[2] carries
// the icon's plug window.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type == ClientMessage && event->xclient.message_type == opcode_atom &&
        event->xclient.data.l[1] == kRequestDock) {
        // Docked from the main loop, once the icon's own start-up has run its course.
        const auto plug = static_cast<Window>(event->xclient.data.l[2]);
        // The window id travels inside the pointer argument, so nothing has to be allocated or
        // freed.
        g_idle_add(
            [](gpointer data) -> gboolean {
                dock(static_cast<Window>(GPOINTER_TO_SIZE(data)));
                return G_SOURCE_REMOVE;
            },
            GSIZE_TO_POINTER(plug));
        // A consumed dock request goes no further into GDK.
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "xembed tray");
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 48);
    gtk_window_move(GTK_WINDOW(window), 400, 0);
    icons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_add(GTK_CONTAINER(window), icons);
    // The window is shown before its GdkWindow is fetched, because gtk_widget_get_window gives
    // null until the widget is realized.
    gtk_widget_show_all(window);

    GdkWindow* gdk_window = gtk_widget_get_window(window);
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    const Window manager = GDK_WINDOW_XID(gdk_window);
    const int screen = DefaultScreen(display);
    // Screen 0, for instance, gives _NET_SYSTEM_TRAY_S0.
    const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, selection_name.c_str(), False);
    opcode_atom = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);

    // Icons are drawn with the screen's default visual.
    long visual = static_cast<long>(XVisualIDFromVisual(DefaultVisual(display, screen)));
    // The visual and orientation properties are set before the selection is taken, so an icon
    // reacting to MANAGER can already read them.
    XChangeProperty(display, manager, XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&visual), 1);
    long horizontal = 0;
    XChangeProperty(display, manager, XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
    // Installed before the selection is owned, so no dock request sent right after the
    // announcement slips past.
    gdk_window_add_filter(gdk_window, on_x_event, nullptr);

    XSetSelectionOwner(display, selection, manager, CurrentTime);
    // Reading the owner back is how the program finds out whether it really holds the selection.
    if (XGetSelectionOwner(display, selection) != manager) {
        say("error: another tray owns " + selection_name);
        return 1;
    }
    // The MANAGER message tells waiting icons the selection atom (l[1]) and the window that owns
    // it (l[2]).
    XClientMessageEvent announce{};
    announce.type = ClientMessage;
    announce.window = RootWindow(display, screen);
    announce.message_type = XInternAtom(display, "MANAGER", False);
    announce.format = 32;
    announce.data.l[0] = CurrentTime;
    announce.data.l[1] = static_cast<long>(selection);
    announce.data.l[2] = static_cast<long>(manager);
    XSendEvent(display, RootWindow(display, screen), False, StructureNotifyMask,
               reinterpret_cast<XEvent*>(&announce));
    // Flushed so the announcement has left before the test reads "ready".
    XFlush(display);
    say("ready");

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(
        0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            char buffer[256];
            // End of input (0) or a read error ends the loop; the bytes read are discarded.
            if (read(fd, buffer, sizeof buffer) <= 0) {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
