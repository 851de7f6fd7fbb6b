// Checks of the addresses the updater is given, with libcurl's URL parser.
#pragma once

#include <optional>
#include <string>

namespace platform::updater_detail {

// "http" or "https" when `url` is an absolute address of that scheme with a host;
// nothing for anything else (relative texts, other schemes, no host).
std::optional<std::string> http_scheme_of(const std::string& url);

}  // namespace platform::updater_detail
