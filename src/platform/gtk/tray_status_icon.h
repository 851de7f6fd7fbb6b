// The tray icon for desktops without a StatusNotifierWatcher: an XEmbed system-tray icon
// (GtkStatusIcon) with a GtkMenu. UI thread only; needs a display.
#pragma once

#include <memory>

#include "platform/gtk/tray_content.h"
#include "platform/result.h"

namespace platform::gtk {

class XEmbedTrayIcon {
public:
    static Result<std::unique_ptr<XEmbedTrayIcon>> create(std::shared_ptr<const TrayContent> content);
    ~XEmbedTrayIcon();
    XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
    XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

    // Whether a system tray has taken the icon in.
    [[nodiscard]] bool embedded() const;

    struct Parts;

private:
    explicit XEmbedTrayIcon(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace platform::gtk
