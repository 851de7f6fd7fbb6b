#include "platform/url/url_pattern_regexp.h"

#include <locale>

namespace platform::url_pattern {

Result<EcmaRegexp> EcmaRegexp::compile(std::string_view source, bool ignore_case) {
    auto translated = translate_ecma_regexp(source, ignore_case);
    if (!translated) return translated.error();
    EcmaRegexp out;
    try {
        auto regex = std::make_shared<std::regex>();
        // The translation spells out every byte it means, so no locale may add meaning.
        regex->imbue(std::locale::classic());
        regex->assign(translated->source, std::regex::ECMAScript);
        out.regex_ = std::move(regex);
    } catch (const std::regex_error& e) {
        return Error{std::string("unsupported regular expression: std::regex rejects its translation (") + e.what() +
                     ")"};
    }
    out.group_indices_ = std::move(translated->unnamed_groups);
    out.translated_ = std::move(translated->source);
    return out;
}

std::optional<EcmaRegexp::Groups> EcmaRegexp::exec(std::string_view input) const {
    if (!regex_ || input.size() > max_regexp_input_length) return std::nullopt;
    std::match_results<std::string_view::const_iterator> match;
    try {
        if (!std::regex_search(input.begin(), input.end(), match, *regex_)) return std::nullopt;
    } catch (const std::regex_error&) {
        // The matcher gave up (too complex): report no match rather than guess.
        return std::nullopt;
    }
    Groups groups;
    groups.reserve(group_indices_.size());
    for (std::size_t index : group_indices_) {
        const auto& sub = match[static_cast<int>(index)];
        if (sub.matched) {
            groups.emplace_back(std::string(sub.first, sub.second));
        } else {
            groups.emplace_back(std::nullopt);
        }
    }
    return groups;
}

}  // namespace platform::url_pattern
