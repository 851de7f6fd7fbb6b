// The update feed: the JSON document an update server answers a check with, and the
// target keys under which it lists packages for several platforms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/updater/semver.h"

namespace platform {

// A newer version offered by the feed.
struct Update {
    std::string version;    // the feed's version text, without a leading "v"
    std::string url;        // the package address
    std::string signature;  // base64 of the package's minisign signature file
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
};

// The keys of "platforms" to try, most specific first: "<os>-<arch>-<kind>", then
// "<os>-<arch>". Without a kind only the second.
std::vector<std::string> target_keys(std::string_view os, std::string_view arch, std::string_view kind);

// Reads a feed document. Nothing when its version is not greater than `current`; an error
// when the text is no feed or names no package for any of `keys`.
Result<std::optional<Update>> parse_update_feed(std::string_view text, const SemanticVersion& current,
                                                const std::vector<std::string>& keys);

}  // namespace platform
