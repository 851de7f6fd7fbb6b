// One compiled component of a URL pattern: its normalized pattern string, its regular
// expression and the names of its groups.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/url_pattern/url_pattern_parts.h"
#include "platform/url_pattern/url_pattern_regexp.h"

namespace platform::url_pattern {

struct ComponentMatch {
    std::string input;
    std::map<std::string, std::optional<std::string>> groups;
};

class Component {
public:
    static Result<Component> compile(std::string_view input, const EncodingCallback& encode,
                                     const PatternOptions& options);

    const std::string& pattern_string() const { return pattern_string_; }
    const std::string& regexp_source() const { return regexp_source_; }
    const std::vector<std::string>& group_names() const { return group_names_; }
    bool has_regexp_groups() const { return has_regexp_groups_; }

    std::optional<ComponentMatch> match(std::string_view input) const;
    // Whether the component matches one of the special schemes (used on protocols).
    bool matches_special_scheme() const;

private:
    // Components that need no regular expression, matched directly: this keeps the
    // common patterns ("*", "", fixed text) independent of the input's length.
    enum class Shape { general, empty, fixed, full_wildcard };

    std::string pattern_string_;
    std::string regexp_source_;
    std::vector<std::string> group_names_;
    bool has_regexp_groups_ = false;
    Shape shape_ = Shape::general;
    std::string fixed_text_;
    EcmaRegexp regexp_;
};

}  // namespace platform::url_pattern
