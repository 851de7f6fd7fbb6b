// The tray icon and its menu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/image.h"
#include "platform/result.h"

namespace platform {

// A plain value that create_menu_item fills field by field from its arguments, with no checks on
// the id or caption.
struct MenuItem {
    std::string id;
    std::string caption;
    bool enabled = true;
    std::optional<std::string> accelerator;
};
// A Menu holds the items in the order given to create_menu_with_items.
struct Menu {
    std::vector<MenuItem> items;
};

Result<MenuItem> create_menu_item(const AppHandle& app, std::string id, std::string caption, bool enabled,
                                  std::optional<std::string> accelerator);
Result<Menu> create_menu_with_items(const AppHandle& app, std::vector<MenuItem> items);

// The id of the menu entry an event concerns, passed to on_menu_event together with the
// application handle.
struct MenuEvent {
    std::string id;
};

// One pointer or click event on the icon. The defaults describe a left-button click released at
// position 0,0.
struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class State { up, down };
    Kind kind = Kind::click;
    Button button = Button::left;
    State state = State::up;
    double x = 0, y = 0;
    std::string id;
};

// A light handle that holds only the application handle and the id under which create_tray_icon
// registered the attributes. Copying it creates no second icon.
class TrayIcon {
public:
    TrayIcon(AppHandle app, std::string id) : app_(std::move(app)), id_(std::move(id)) {}
    [[nodiscard]] const AppHandle& app() const { return app_; }
    [[nodiscard]] const std::string& id() const { return id_; }

private:
    AppHandle app_;
    std::string id_;
};

// These attributes are moved into the application core by create_tray_icon once the backend has
// created the tray.
struct TrayIconAttributes {
    std::string id;  // empty: the platform picks one
    std::optional<Image> icon;
    std::string tooltip;
    std::string title;
    std::optional<Menu> menu;
    // True by default, so the menu also opens on a left click unless this is turned off.
    bool show_menu_on_left_click = true;
    std::function<void(const AppHandle&, const MenuEvent&)> on_menu_event;
    // Receives the TrayIcon handle as well as the event, so one handler can serve several icons by
    // comparing ids.
    std::function<void(const TrayIcon&, const TrayIconEvent&)> on_icon_event;
};

// Builds the icon; it is shown and kept by the application until it ends.
Result<TrayIcon> create_tray_icon(TrayIconAttributes attributes, const AppHandle& app);

}  // namespace platform
