// Filling a URL pattern init dictionary: inheriting from its base URL and, for inputs
// to match, canonicalizing each member; and reading a constructor string into one.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "platform/url_pattern/url_pattern.h"

namespace platform::url_pattern {

// "pattern" keeps the members as pattern text (inherited parts escaped); "url"
// canonicalizes them as URL components and starts every member as "".
enum class InitType { pattern, url };

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type);

// A constructor string such as "https://*.example.com/:path*?q=*" split into members.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

// Whether a hostname pattern is an IPv6 address ("[...", "{[..." or "\[...").
bool hostname_pattern_is_ipv6(std::string_view pattern);

}  // namespace platform::url_pattern
