// The remote-origin patterns of command grants, compiled as URL patterns.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/url/url.h"
#include "platform/url_pattern/url_pattern.h"

namespace platform {

// A remote-origin pattern of a command grant: the constructor-string form, with an
// absent or empty query or fragment completed to "*", and an absent or empty path, or
// the path "/", completed to "*". Held together with its source text.
struct RemoteUrlPattern {
    std::string text;
    CompiledUrlPattern compiled;
};
inline bool operator==(const RemoteUrlPattern& a, const RemoteUrlPattern& b) {
    return a.text == b.text;
}
Result<RemoteUrlPattern> compile_remote_url_pattern(std::string_view text);
bool remote_url_pattern_matches(const RemoteUrlPattern& pattern, const Url& url);

}  // namespace platform
