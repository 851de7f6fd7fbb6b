// What the platform needs of the application to build it: its configuration (the
// windows to create, the frontend address, the plug-ins' settings), its package
// information and icons, the command authority, the asset provider and the page scripts
// of the global page interface. The program fills it once from its own records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets.h"
#include "platform/command_authority.h"
#include "platform/image.h"
#include "platform/json.h"
#include "platform/updater/semver.h"
#include "platform/url/url.h"

namespace platform {

// What a window opens: a path inside the application (resolved against the frontend
// address) or an outside URL.
struct WindowContent {
    enum class Kind { app_path, external_url };
    Kind kind = Kind::app_path;
    std::string path;  // for app_path
    std::optional<Url> url;
    bool operator==(const WindowContent&) const = default;
};

// A window that the platform creates when the event loop is ready.
struct WindowOptions {
    std::string label;
    WindowContent content;
    bool centered = false;
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool visible = true;
    bool decorated = true;
    // Extra arguments for the web-view runtime (a runtime that has no such switches
    // ignores them).
    std::optional<std::string> browser_arguments;
    bool shadow = true;
    bool operator==(const WindowOptions&) const = default;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowOptions> windows;
    std::optional<Url> frontend_url;
    // Whether pages get the platform's global page-script interface.
    bool global_api = false;
    std::vector<std::string> bundle_icons;
    // Plug-in name to its JSON settings object.
    std::unordered_map<std::string, Json> plugin_settings;
    bool operator==(const AppConfig&) const = default;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string internal_name;
    bool operator==(const PackageInfo&) const = default;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::optional<std::vector<std::uint8_t>> app_icon;
    std::optional<Image> default_window_icon;
    std::optional<Image> tray_icon;
    CommandAuthority command_authority;
    std::unique_ptr<AssetProvider> assets;
    std::optional<std::vector<std::string_view>> global_api_scripts;
};

}  // namespace platform
