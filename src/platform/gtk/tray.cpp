/*
 * Builds the tray icon. create checks the attributes and freezes them into one shared TrayContent.
 * It then tries a StatusNotifierItem on the session bus and adds an XEmbed icon when no watcher is
 * present or the item cannot be exported. Afterwards the item's state callback, on_item_state,
 * switches between the two: registration drops the XEmbed icon, and a lost or refused registration
 * creates one if a display exists. Whether fallback_ is set decides what kind() reports. The item
 * itself stays alive throughout, so it can register again.
 */
#include "platform/gtk/tray.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/session_bus.h"
#include "platform/gtk/tray_content.h"
#include "platform/gtk/tray_item.h"
#include "platform/gtk/tray_status_icon.h"

namespace platform::gtk {

namespace {

Result<std::shared_ptr<const TrayContent>> content_of(const TrayIconAttributes& a, const std::string& id,
                                                      std::function<void(const TrayIconEvent&)> on_icon,
                                                      std::function<void(const MenuEvent&)> on_menu) {
    auto content = std::make_shared<TrayContent>();
    content->id = id;
    // The item's title names the program where the host lists items; the tooltip stands
    // in when no title was given.
    content->title = !a.title.empty() ? a.title : !a.tooltip.empty() ? a.tooltip : id;
    content->tooltip = a.tooltip;
    // An icon with zero width or height counts as no image and raises no error.
    if (a.icon && a.icon->width > 0 && a.icon->height > 0) {
        // Computed in std::size_t; a 16 x 16 icon must bring 16 * 16 * 4 = 1024 bytes.
        const std::size_t expected = std::size_t{a.icon->width} * a.icon->height * 4;
        if (a.icon->rgba.size() != expected) {
            return Error{"tray icon image: " + std::to_string(a.icon->rgba.size()) + " bytes for " +
                         std::to_string(a.icon->width) + " x " + std::to_string(a.icon->height) + " pixels"};
        }
        content->rgba.assign(a.icon->rgba.begin(), a.icon->rgba.end());
        content->width = a.icon->width;
        content->height = a.icon->height;
    }
    if (a.menu) {
        content->menu = a.menu->items;
    }
    content->show_menu_on_left_click = a.show_menu_on_left_click;
    content->on_icon = std::move(on_icon);
    content->on_menu = std::move(on_menu);
    // Handed out as const, so neither the item nor the XEmbed icon can change what the other
    // shows.
    return std::shared_ptr<const TrayContent>(std::move(content));
}

// Asks the bus whether a StatusNotifierWatcher is there now.
bool watcher_on_bus(GDBusConnection* connection) {
    // A blocking call of at most 2000 ms on the calling thread; an error or timeout leaves reply
    // empty and counts as no watcher.
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply.get(), "(b)", &owned);
    }
    return owned != FALSE;
}

}  // namespace

GtkTray::GtkTray() = default;
GtkTray::~GtkTray() = default;

GtkTray::Kind GtkTray::kind() const {
    return fallback_ ? Kind::xembed : Kind::status_notifier_item;
}

bool GtkTray::shown() const {
    // For the item this is the registered flag that the watcher's answers set.
    return fallback_ ? fallback_->embedded() : item_ && item_->registered();
}

void GtkTray::on_item_state(bool registered) {
    if (registered) {
        fallback_.reset();
    } else if (!fallback_ && gdk_display_get_default() != nullptr) {
        Result<std::unique_ptr<XEmbedTrayIcon>> icon = XEmbedTrayIcon::create(content_);
        if (icon) {
            fallback_ = std::move(icon.value());
        } else {
            // Only warned: this runs from a bus callback with no caller to return an error to.
            g_warning("no tray icon: %s", icon.error().text.c_str());
        }
    }
}

Result<std::unique_ptr<GtkTray>> GtkTray::create(const TrayIconAttributes& attributes, const std::string& id,
                                                 std::function<void(const TrayIconEvent&)> on_icon,
                                                 std::function<void(const MenuEvent&)> on_menu) {
    Result<std::shared_ptr<const TrayContent>> content =
        content_of(attributes, id, std::move(on_icon), std::move(on_menu));
    if (!content) {
        return content.error();
    }
    std::unique_ptr<GtkTray> tray(new GtkTray);
    tray->content_ = std::move(content.value());

    auto bus = session_bus();
    GObjectPtr<GDBusConnection> connection = bus ? std::move(*bus) : GObjectPtr<GDBusConnection>();
    // The reason that goes into the final error if the XEmbed icon also fails, for example "no
    // tray icon: no session bus (…), and …".
    std::string missing = connection ? "no StatusNotifierWatcher on the session bus"
                                     : "no session bus (" + bus.error().text + ")";
    // Asked only once here; later arrivals and departures of the watcher reach the tray through
    // on_item_state.
    const bool watcher = connection && watcher_on_bus(connection.get());

    if (connection) {
        GtkTray* self = tray.get();  // the item lives inside the tray and dies first
        Result<std::unique_ptr<StatusNotifierItem>> item = StatusNotifierItem::create(
            connection.get(), tray->content_, [self](bool registered) { self->on_item_state(registered); });
        if (item) {
            tray->item_ = std::move(item.value());
        } else {
            // An export failure replaces the missing-watcher reason.
            missing = item.error().text;
        }
    }
    // Also taken when the item exists but no watcher does. The item keeps waiting, and
    // on_item_state removes the XEmbed icon once a watcher registers it.
    if (!watcher || !tray->item_) {
        Result<std::unique_ptr<XEmbedTrayIcon>> icon = XEmbedTrayIcon::create(tray->content_);
        if (!icon) {
            // An error only when neither way can show the icon.
            return Error{"no tray icon: " + missing + ", and " + icon.error().text};
        }
        tray->fallback_ = std::move(icon.value());
    }
    return tray;
}

}  // namespace platform::gtk
