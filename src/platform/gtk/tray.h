// The tray icon of the GTK backend. On the session bus it is a StatusNotifierItem with a
// dbusmenu menu, shown by whatever StatusNotifierWatcher/host the desktop runs; while no
// watcher takes it, an XEmbed system-tray icon with a GtkMenu stands in. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/tray.h"

namespace platform::gtk {

class StatusNotifierItem;
class XEmbedTrayIcon;
struct TrayContent;

class GtkTray {
public:
    // Clicks: the host's Activate is a left click, SecondaryActivate a middle one and
    // ContextMenu a right one, each reported as a release; the XEmbed icon reports presses
    // and releases. Menu choices report the chosen item's id. An error when neither a
    // StatusNotifierWatcher nor a display is there to show the icon.
    static Result<std::unique_ptr<GtkTray>> create(const TrayIconAttributes& attributes,
                                                   const std::string& id,
                                                   std::function<void(const TrayIconEvent&)> on_icon,
                                                   std::function<void(const MenuEvent&)> on_menu);
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    enum class Kind { status_notifier_item, xembed };
    // How the icon is shown now: it moves to the XEmbed icon when the watcher goes away
    // or refuses it, and back when a watcher takes it.
    [[nodiscard]] Kind kind() const;
    // Whether something shows the icon now: a watcher took the item, or a system tray
    // docked the XEmbed icon.
    [[nodiscard]] bool shown() const;

private:
    GtkTray();
    void on_item_state(bool registered);

    std::shared_ptr<const TrayContent> content_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<XEmbedTrayIcon> fallback_;
};

}  // namespace platform::gtk
