/*
 * Shows a GtkStatusIcon in the XEmbed system tray, with a GtkMenu built from the shared
 * TrayContent. create puts the icon, the menu and every signal connection into one Parts, and that
 * Parts is the whole state of the XEmbed tray icon. Each handler gets its own heap block holding
 * the content pointer (and, for clicks, the menu), which its destroy notify frees. Presses and
 * releases on the icon become click reports on the content, and menu activations become menu
 * reports by item id.
 */
#include "platform/gtk/tray_status_icon.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

// GtkStatusIcon is deprecated in GTK 3 but is the only XEmbed tray icon it has; this file
// is where it is used.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::gtk {

struct XEmbedTrayIcon::Parts {
    std::shared_ptr<const TrayContent> content;
    GObjectPtr<GtkStatusIcon> icon;
    GObjectPtr<GtkWidget> menu;
    std::vector<SignalConnection> connections;

    // Connections are cleared first because each click context holds a raw pointer to the menu
    // destroyed below. The icon is hidden so it leaves the tray before the members release it.
    ~Parts() {
        connections.clear();
        if (icon) {
            gtk_status_icon_set_visible(icon.get(), FALSE);
        }
        if (menu) {
            gtk_widget_destroy(menu.get());
        }
    }
};

namespace {

using SharedContent = std::shared_ptr<const TrayContent>;

// One per menu entry, owned by that entry's "activate" handler and deleted by its destroy notify;
// it keeps the content alive as long as the entry can fire.
struct ItemBinding {
    SharedContent content;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    // The report works from its own copy of the content reference and id, not from the
    // handler-owned block.
    const ItemBinding binding = *static_cast<ItemBinding*>(data);
    binding.content->report_menu(binding.id);
}

// GDK buttons 1, 2 and 3 map to left, middle and right. Any other button (for example 8) gives
// nothing, and both handlers then swallow the event without a report.
std::optional<TrayIconEvent::Button> button_of(guint button) {
    switch (button) {
        case GDK_BUTTON_PRIMARY:
            return TrayIconEvent::Button::left;
        case GDK_BUTTON_MIDDLE:
            return TrayIconEvent::Button::middle;
        case GDK_BUTTON_SECONDARY:
            return TrayIconEvent::Button::right;
        default:
            return std::nullopt;
    }
}

// One heap block per click handler, freed by free_click_context when that handler is disconnected.
struct ClickContext {
    SharedContent content;
    GtkWidget* menu;  // owned by Parts, which disconnects these handlers first
};

void free_click_context(gpointer data, GClosure*) {
    delete static_cast<ClickContext*>(data);
}

// gtk_status_icon_position_menu places the menu next to the icon; the button and time tie the
// popup to the event that opened it.
void pop_up(GtkStatusIcon* icon, GtkWidget* menu, guint button, guint32 time) {
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

// A press of the right button opens the menu. The left click is reported on release, when
// the menu (if it opens on a left click too) pops up: opened on the press it would take the
// pointer and the release would never arrive here.
gboolean on_button_press(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
    const ClickContext context = *static_cast<ClickContext*>(data);
    const std::optional<TrayIconEvent::Button> button = button_of(event->button);
    // Triple presses are consumed without a report. GDK sends a 2BUTTON_PRESS after the second
    // press of a double click, and it is reported below as a double_click going down.
    if (!button || event->type == GDK_3BUTTON_PRESS) {
        return TRUE;
    }
    const auto kind =
        event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
    // Only a plain right press opens the menu, so the second press of a right double click is
    // reported but does not pop the menu up again.
    if (*button == TrayIconEvent::Button::right && event->type == GDK_BUTTON_PRESS) {
        pop_up(icon, context.menu, event->button, event->time);
    }
    context.content->report_click(kind, *button, TrayIconEvent::State::down, event->x_root, event->y_root);
    return TRUE;
}

gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
    const ClickContext context = *static_cast<ClickContext*>(data);
    const std::optional<TrayIconEvent::Button> button = button_of(event->button);
    if (!button) {
        return TRUE;
    }
    // The left release opens the menu only when the content asks for it. Every mapped release,
    // right and middle too, is reported as a click going up, even after a double click.
    if (*button == TrayIconEvent::Button::left && context.content->show_menu_on_left_click) {
        // Opened after the release: 0 says no button is held.
        pop_up(icon, context.menu, 0, event->time);
    }
    context.content->report_click(TrayIconEvent::Kind::click, *button, TrayIconEvent::State::up,
                                  event->x_root, event->y_root);
    return TRUE;
}

// Builds one entry per item of content->menu, in order, greyed out when the item is disabled. Each
// activate connection is recorded so Parts can disconnect it before the menu is destroyed; sink
// takes gtk_menu_new's floating reference.
GObjectPtr<GtkWidget> build_menu(const SharedContent& content, std::vector<SignalConnection>& connections) {
    auto menu = GObjectPtr<GtkWidget>::sink(gtk_menu_new());
    for (const MenuItem& item : content->menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.caption.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        const gulong handler = g_signal_connect_data(
            entry, "activate", G_CALLBACK(on_item_activate), new ItemBinding{content, item.id},
            [](gpointer binding, GClosure*) { delete static_cast<ItemBinding*>(binding); }, GConnectFlags{});
        connections.emplace_back(entry, handler);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), entry);
        gtk_widget_show(entry);
    }
    return menu;
}

}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
XEmbedTrayIcon::~XEmbedTrayIcon() = default;

// Asks GTK whether a tray currently embeds the icon; this is false until some tray takes it in.
bool XEmbedTrayIcon::embedded() const {
    return gtk_status_icon_is_embedded(parts_->icon.get()) != FALSE;
}

// Fails only when there is no default GDK display. Without pixels in the content, it falls back to
// the themed "application-x-executable" icon.
Result<std::unique_ptr<XEmbedTrayIcon>> XEmbedTrayIcon::create(std::shared_ptr<const TrayContent> content) {
    if (gdk_display_get_default() == nullptr) {
        return Error{"no display for an XEmbed tray icon"};
    }
    auto parts = std::make_unique<Parts>();
    parts->content = content;

    // The bytes are tightly packed 8-bit RGBA with alpha, so the row stride is width * 4: a 22×22
    // icon has a stride of 88 and is read as 1936 bytes. The pixbuf keeps its own reference to the
    // GBytes.
    if (!content->rgba.empty()) {
        GBytesPtr bytes(g_bytes_new(content->rgba.data(), content->rgba.size()));
        auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
            bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(content->width),
            static_cast<int>(content->height), static_cast<int>(content->width * 4)));
        parts->icon = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    } else {
        parts->icon =
            GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_icon_name("application-x-executable"));
    }
    GtkStatusIcon* icon = parts->icon.get();
    gtk_status_icon_set_name(icon, content->id.c_str());
    gtk_status_icon_set_title(icon, content->title.c_str());
    gtk_status_icon_set_tooltip_text(icon, content->tooltip.c_str());

    parts->menu = build_menu(content, parts->connections);
    // Each signal gets its own ClickContext, so each destroy notify frees exactly one block. The
    // lambda captures parts by reference, so it is only used before parts is moved out.
    const auto connect_click = [&](const char* signal, GCallback handler) {
        const gulong id =
            g_signal_connect_data(icon, signal, handler, new ClickContext{content, parts->menu.get()},
                                  free_click_context, GConnectFlags{});
        parts->connections.emplace_back(icon, id);
    };
    connect_click("button-press-event", G_CALLBACK(on_button_press));
    connect_click("button-release-event", G_CALLBACK(on_button_release));
    // The icon is made visible last, after the menu and both click handlers exist.
    gtk_status_icon_set_visible(icon, TRUE);
    return std::unique_ptr<XEmbedTrayIcon>(new XEmbedTrayIcon(std::move(parts)));
}

}  // namespace platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
