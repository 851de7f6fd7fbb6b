// Handing addresses and files to the desktop's default applications.
#pragma once

#include <string>

#include "platform/result.h"

namespace platform::gtk {

// Opens `uri` with the default application for its scheme (or, for file: addresses, for
// the file's type). Checks at once that the address has a scheme and that some
// application takes it; the launch itself happens on the default main context without
// the caller waiting. Callable from any thread.
Result<void> open_uri_with_default_handler(const std::string& uri);

// Shows the file or folder at the absolute `path` selected in the file manager
// (org.freedesktop.FileManager1), or else opens the folder that holds it. Callable from
// any thread; nothing waits for the file manager.
Result<void> reveal_item_in_dir(const std::string& path);

}  // namespace platform::gtk
