// What a tray icon shows and whom it tells about clicks, shared by the
// StatusNotifierItem and the XEmbed icon that may stand in for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace platform::gtk {

struct TrayContent {
    std::string id;
    std::string title;
    std::string tooltip;
    // RGBA, width * height * 4 bytes; empty when there is no image.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<MenuItem> menu;
    bool show_menu_on_left_click = true;
    std::function<void(const TrayIconEvent&)> on_icon;
    std::function<void(const MenuEvent&)> on_menu;

    // A handler may end the tray that calls it, so it runs from a copy; callers keep the
    // content alive through their own shared reference.
    void report_click(TrayIconEvent::Kind kind, TrayIconEvent::Button button, TrayIconEvent::State state,
                      double x, double y) const {
        if (on_icon) {
            auto handler = on_icon;
            TrayIconEvent event;
            event.kind = kind;
            event.button = button;
            event.state = state;
            event.x = x;
            event.y = y;
            event.id = id;
            handler(event);
        }
    }
    void report_menu(const std::string& item_id) const {
        if (on_menu) {
            auto handler = on_menu;
            handler(MenuEvent{item_id});
        }
    }
};

}  // namespace platform::gtk
