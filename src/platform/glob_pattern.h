// The window-label globs of command grants.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// A shell-style glob ("*", "?", "[...]"), held together with its source text. A
// pattern without wildcards matches only itself.
struct GlobPattern {
    std::string text;
    struct Compiled;
    std::shared_ptr<const Compiled> compiled;
};
inline bool operator==(const GlobPattern& a, const GlobPattern& b) {
    return a.text == b.text;
}
Result<GlobPattern> compile_glob_pattern(std::string_view text);
bool glob_matches(const GlobPattern& pattern, std::string_view text);

}  // namespace platform
