/*
 * Maps the command names the page sends to WindowQuery values through a fixed table that is
 * searched in order. The table's names equal the enumerator names. When a query is added, the
 * declared size of 21 must grow to match the number of entries.
 */
#include "platform/window_query.h"

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<std::string_view, WindowQuery>, 21> names{{
    {"inner_size", WindowQuery::inner_size},
    {"outer_size", WindowQuery::outer_size},
    {"inner_position", WindowQuery::inner_position},
    {"outer_position", WindowQuery::outer_position},
    {"scale_factor", WindowQuery::scale_factor},
    {"is_fullscreen", WindowQuery::is_fullscreen},
    {"is_minimized", WindowQuery::is_minimized},
    {"is_maximized", WindowQuery::is_maximized},
    {"is_focused", WindowQuery::is_focused},
    {"is_decorated", WindowQuery::is_decorated},
    {"is_resizable", WindowQuery::is_resizable},
    {"is_maximizable", WindowQuery::is_maximizable},
    {"is_minimizable", WindowQuery::is_minimizable},
    {"is_closable", WindowQuery::is_closable},
    {"is_enabled", WindowQuery::is_enabled},
    {"is_always_on_top", WindowQuery::is_always_on_top},
    {"current_monitor", WindowQuery::current_monitor},
    {"primary_monitor", WindowQuery::primary_monitor},
    {"available_monitors", WindowQuery::available_monitors},
    {"cursor_position", WindowQuery::cursor_position},
    {"theme", WindowQuery::theme},
}};

}  // namespace

std::optional<WindowQuery> window_query_named(std::string_view command) {
    // A linear scan with exact, case-sensitive comparison: "Inner_Size", or a name with a trailing
    // space, gives nullopt.
    for (const auto& [name, query] : names) {
        if (name == command) {
            return query;
        }
    }
    return std::nullopt;
}

}  // namespace platform
