// Starting with the desktop session: an XDG autostart entry for the running program.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace platform::gtk {

// enabled: writes $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default
// ~/.config/autostart) that starts the running executable with `extra_args`; written
// anew, atomically, at every call. Disabled: removes it, and when a system-wide entry of
// the same name exists, writes one with Hidden=true in its place so that it stays off.
Result<void> set_autostart_entry(bool enabled, const std::string& identifier, const std::string& name,
                                 const std::vector<std::string>& extra_args);

// Whether the entry that the session would read for `identifier` starts the program.
Result<bool> autostart_entry_enabled(const std::string& identifier);

}  // namespace platform::gtk
