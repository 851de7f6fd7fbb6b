// The Exec key of a Desktop Entry file, built from an argument list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// One argument as the Exec key wants it: left bare when it holds no reserved character,
// else in double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash; an empty
// argument becomes "". Every `%` is doubled, since a single one starts a field code.
std::string desktop_exec_argument(std::string_view argument);

// The arguments (program first) joined by blanks, each quoted as above. This is the
// value before the string escapes of the file format, which GKeyFile adds when it
// writes the value (so a backslash inside quotes ends up as four in the file).
std::string desktop_exec_line(const std::vector<std::string>& arguments);

}  // namespace platform::gtk
