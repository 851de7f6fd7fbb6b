// Desktop notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::gtk {

// Hands a notification with a title and a body to the notification server and returns
// without waiting for it. `app_id` names the program's desktop entry (the "desktop-entry"
// hint) and its icon. The error says why the hand-over failed (no session bus). Callable
// from any thread; the server's answers are handled on the default main context.
Result<void> send_desktop_notification(const std::string& app_id, const std::string& app_name,
                                       const std::string& title, const std::string& body);

// The body as text inside notification markup: `&`, `<` and `>` as entities. Used when
// the server says it reads bodies as markup ("body-markup").
std::string escape_body_markup(std::string_view body);

}  // namespace platform::gtk
