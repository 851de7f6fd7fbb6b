// The commands of the platform's own groups ("app", "event", "window", "webview",
// "path") that pages may call through the page interface.
#pragma once

#include <optional>
#include <string_view>

#include "platform/app_core.h"

namespace platform {

// The version of this platform layer, as "plugin:app|toolkit_version" reports it.
inline constexpr std::string_view PLATFORM_VERSION = "0.1.0";

// The value or error of a command of one of those groups; nothing when the group has no
// such command here.
std::optional<Result<Json>> answer_platform_command(AppCore& core, const PageCall& call, std::string_view group,
                                                    const PluginCommand& request);

}  // namespace platform
