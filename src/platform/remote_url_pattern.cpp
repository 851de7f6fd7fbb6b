// The remote-origin patterns of command grants: constructor strings whose omitted
// path, query and fragment admit everything.
#include "platform/remote_url_pattern.h"

#include "platform/url_pattern/url_pattern_init.h"

namespace platform {

Result<RemoteUrlPattern> compile_remote_url_pattern(std::string_view text) {
    auto init = url_pattern::parse_constructor_string(text);
    if (!init)
        return Error{"invalid remote URL pattern \"" + std::string(text) + "\": " + init.error().text};
    if (!init->protocol) {
        return Error{"invalid remote URL pattern \"" + std::string(text) + "\": it must start with a scheme"};
    }
    // "https://host" and "https://host/" name the whole origin, not only its root page.
    if (!init->search || init->search->empty())
        init->search.emplace("*");
    if (!init->hash || init->hash->empty())
        init->hash.emplace("*");
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/")
        init->pathname.emplace("*");
    auto compiled = compile_url_pattern(*init);
    if (!compiled)
        return Error{"invalid remote URL pattern \"" + std::string(text) + "\": " + compiled.error().text};
    return RemoteUrlPattern{std::string(text), std::move(*compiled)};
}

bool remote_url_pattern_matches(const RemoteUrlPattern& pattern, const Url& url) {
    return url_pattern_test(pattern.compiled, url);
}

}  // namespace platform
