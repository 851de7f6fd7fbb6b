/*
 * Builds menu items, menus and tray icons for an application handle. The two menu functions only
 * bundle their arguments and never return an error. create_tray_icon must run on the UI thread. It
 * settles the icon's id, asks the backend to create the tray, and registers the attributes with
 * the application's core under that id only when the backend succeeds.
 */
#include "platform/tray.h"

#include <atomic>

#include "platform/app_core.h"

namespace platform {

Result<MenuItem> create_menu_item(const AppHandle&, std::string id, std::string caption, bool enabled,
                                  std::optional<std::string> accelerator) {
    return MenuItem{std::move(id), std::move(caption), enabled, std::move(accelerator)};
}

Result<Menu> create_menu_with_items(const AppHandle&, std::vector<MenuItem> items) {
    return Menu{std::move(items)};
}

Result<TrayIcon> create_tray_icon(TrayIconAttributes attributes, const AppHandle& app) {
    // This counter is shared by all calls. An empty id becomes "tray-1", then "tray-2", and so on,
    // and the atomic increment keeps two calls from taking the same number.
    static std::atomic<unsigned> next{1};
    AppCore& core = app.core();
    if (!core.backend().on_ui_thread()) {
        return Error{"the tray icon can only be built on the UI thread"};
    }
    std::string id = attributes.id.empty() ? "tray-" + std::to_string(next++) : attributes.id;
    if (auto r = core.backend().create_tray(attributes, id); !r) {
        return r.error();
    }
    core.register_tray(id, std::move(attributes));
    return TrayIcon(app, id);
}

}  // namespace platform
