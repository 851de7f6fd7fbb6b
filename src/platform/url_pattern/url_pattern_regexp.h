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
    // that did not take part), or nothing when the input does not match. Input that is
    // not well-formed UTF-8 never matches.
    using Groups = std::vector<std::optional<std::string>>;
    std::optional<Groups> exec(std::string_view input) const;

    // The byte-level expression handed to std::regex.
    const std::string& translated() const { return translated_; }

private:
    static Result<EcmaRegexp> compile_uncached(std::string_view source, bool ignore_case);

    std::shared_ptr<const std::regex> regex_;
    std::vector<std::size_t> group_indices_;  // sub-match numbers of the unnamed groups
    std::vector<bool> empty_means_unmatched_;
    std::string translated_;
};

// The rewrite on its own: the std::regex source and the sub-match numbers of the
// unnamed groups (named groups are matched but not reported).
struct TranslatedRegexp {
    std::string source;
    std::vector<std::size_t> unnamed_groups;
    // Per unnamed group: whether an empty capture stands for a group that took no part.
    std::vector<bool> empty_means_unmatched;
};
Result<TranslatedRegexp> translate_ecma_regexp(std::string_view source, bool ignore_case);

// Inputs longer than this never match an expression (the simple component shapes have
// no limit): it bounds the matcher's time, which grows with input length times the
// expression's size.
inline constexpr std::size_t max_regexp_input_length = 65536;

}  // namespace platform::url_pattern
