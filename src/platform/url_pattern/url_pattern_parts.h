// The URL pattern parser: a pattern string into a list of parts, and a part list back
// into a regular expression (with its group names) or into a normalized pattern string.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::url_pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
    PartType type = PartType::fixed_text;
    std::string value;  // the fixed text, or the regexp of a regexp part
    PartModifier modifier = PartModifier::none;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// The per-component options: the segment delimiter ("/" for paths, "." for hosts) and
// the prefix that a group takes with it ("/" for paths), each empty or one character.
struct PatternOptions {
    std::string delimiter;
    std::string prefix;
    bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Canonicalizes the fixed text of one component.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               const EncodingCallback& encode);

struct RegexpAndNames {
    std::string regexp;  // ECMAScript syntax, anchored with ^ and $
    std::vector<std::string> names;
};
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);
std::string segment_wildcard_regexp(const PatternOptions& options);
inline constexpr std::string_view full_wildcard_regexp = ".*";

}  // namespace platform::url_pattern
