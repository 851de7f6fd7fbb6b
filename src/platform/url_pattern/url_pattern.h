// The URL Pattern standard: compiled patterns matched against URLs.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/url/url.h"

namespace platform {

// The eight components, in the standard's order.
enum class UrlComponent { protocol, username, password, hostname, port, pathname, search, hash };

// A URLPatternInit dictionary: each member present or absent.
struct UrlPatternInit {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
    std::optional<std::string> base_url;
};

struct UrlPatternOptions {
    bool ignore_case = false;
};

class UrlPattern;  // defined in url_pattern_impl.h; shared, immutable once compiled

struct CompiledUrlPattern {
    std::shared_ptr<const UrlPattern> pattern;
};

// "new URLPattern(string, baseURL?, options)" and "new URLPattern(init, options)".
Result<CompiledUrlPattern> compile_url_pattern(std::string_view constructor_string,
                                               std::optional<std::string_view> base_url = {},
                                               UrlPatternOptions options = {});
Result<CompiledUrlPattern> compile_url_pattern(const UrlPatternInit& init, UrlPatternOptions options = {});

// The pattern string of one component, as the standard's getters give it.
std::string url_pattern_component(const CompiledUrlPattern& pattern, UrlComponent component);
// Whether any component uses a custom regular expression group.
bool url_pattern_has_regexp_groups(const CompiledUrlPattern& pattern);

struct UrlPatternComponentResult {
    std::string input;
    std::map<std::string, std::optional<std::string>> groups;
};
struct UrlPatternResult {
    std::array<UrlPatternComponentResult, 8> components;  // indexed by UrlComponent
};

// exec() and test() with a URL string (and optional base) or an init dictionary; an
// input that cannot be parsed gives no match.
std::optional<UrlPatternResult> url_pattern_exec(const CompiledUrlPattern& pattern, std::string_view input,
                                                 std::optional<std::string_view> base_url = {});
std::optional<UrlPatternResult> url_pattern_exec(const CompiledUrlPattern& pattern,
                                                 const UrlPatternInit& input);
bool url_pattern_test(const CompiledUrlPattern& pattern, const Url& url);

}  // namespace platform
