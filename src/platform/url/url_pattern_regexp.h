// Regular expressions of the URL pattern components: ECMAScript syntax with the "v"
// flag's semantics, run by std::regex over UTF-8.
//
// std::regex works on bytes and knows neither the "v" flag nor Unicode, so the source is
// parsed here and rewritten into an equivalent byte-level expression: every literal,
// "." and character class consumes whole UTF-8 sequences, classes (including nested
// classes with "--" and "&&") are computed as code point sets, and ignore-case is
// applied by case-closing those sets. Features that cannot be rewritten faithfully
// (lookbehind, backreferences, \p{...}, \q{...}, inline modifiers) make compilation
// fail rather than match differently.
#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::url_pattern {

class EcmaRegexp {
public:
    static Result<EcmaRegexp> compile(std::string_view source, bool ignore_case);

    // The values of the source's unnamed capturing groups, in order (nothing for a group
    // that did not take part), or nothing when the input does not match.
    using Groups = std::vector<std::optional<std::string>>;
    std::optional<Groups> exec(std::string_view input) const;

    // The byte-level expression handed to std::regex.
    const std::string& translated() const { return translated_; }

private:
    std::shared_ptr<const std::regex> regex_;
    std::vector<std::size_t> group_indices_;  // sub-match numbers of the unnamed groups
    std::string translated_;
};

// The rewrite on its own: the std::regex source and the sub-match numbers of the
// unnamed groups (named groups are matched but not reported).
struct TranslatedRegexp {
    std::string source;
    std::vector<std::size_t> unnamed_groups;
};
Result<TranslatedRegexp> translate_ecma_regexp(std::string_view source, bool ignore_case);

// Inputs longer than this never match: std::regex backtracks recursively, so its stack
// use grows with the input.
inline constexpr std::size_t max_regexp_input_length = 8192;

}  // namespace platform::url_pattern
