// What a page may ask about a window through the page interface.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Sizes and positions in physical pixels as {"width","height"} / {"x","y"}; monitors as
// {"name","size","position","scaleFactor"}; flags as booleans; the theme as "light" or
// "dark". Each backend answers every one of them in a switch of its own.
enum class WindowQuery {
    inner_size,
    outer_size,
    inner_position,
    outer_position,
    scale_factor,
    is_fullscreen,
    is_minimized,
    is_maximized,
    is_focused,
    is_decorated,
    is_resizable,
    is_maximizable,
    is_minimizable,
    is_closable,
    is_enabled,
    is_always_on_top,
    current_monitor,
    primary_monitor,
    available_monitors,
    cursor_position,
    theme,
};

// The query a window command of the page interface names ("inner_size", ...), or none.
std::optional<WindowQuery> window_query_named(std::string_view command);

}  // namespace platform
