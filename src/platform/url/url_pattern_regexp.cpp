#include "platform/url/url_pattern_regexp.h"

#include <locale>
#include <mutex>
#include <unordered_map>

#include "platform/url/url_text.h"

namespace platform::url_pattern {

namespace {

// libstdc++ backtracks recursively by default, one stack frame chain per input
// character; its polynomial mode runs the expression as a breadth-first automaton
// instead (it only refuses backreferences, which are not translated anyway).
#ifdef __GLIBCXX__
constexpr auto syntax = std::regex::ECMAScript | std::regex_constants::__polynomial;
#else
constexpr auto syntax = std::regex::ECMAScript;
#endif

bool is_well_formed_utf8(std::string_view input) {
    for (unsigned char c : input) {
        if (c >= 0x80)
            return url_detail::encode_utf8(url_detail::decode_utf8(input)) == input;
    }
    return true;
}

// Compiled expressions by source: the same few expressions come back for every pattern
// of a grant table, and std::regex is slow to build. Bounded; cleared when full.
class RegexpCache {
public:
    std::optional<EcmaRegexp> find(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end())
            return std::nullopt;
        return it->second;
    }
    void add(std::string key, const EcmaRegexp& regexp) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.size() >= 512)
            entries_.clear();
        entries_.emplace(std::move(key), regexp);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, EcmaRegexp> entries_;
};

RegexpCache& cache() {
    static RegexpCache instance;
    return instance;
}

}  // namespace

Result<EcmaRegexp> EcmaRegexp::compile(std::string_view source, bool ignore_case) {
    std::string key = (ignore_case ? "i:" : "-:") + std::string(source);
    if (auto cached = cache().find(key))
        return std::move(*cached);
    auto compiled = compile_uncached(source, ignore_case);
    if (compiled)
        cache().add(std::move(key), *compiled);
    return compiled;
}

Result<EcmaRegexp> EcmaRegexp::compile_uncached(std::string_view source, bool ignore_case) {
    auto translated = translate_ecma_regexp(source, ignore_case);
    if (!translated)
        return translated.error();
    EcmaRegexp out;
    try {
        auto regex = std::make_shared<std::regex>();
        // The translation spells out every byte it means, so no locale may add meaning.
        regex->imbue(std::locale::classic());
        regex->assign(translated->source, syntax);
        out.regex_ = std::move(regex);
    } catch (const std::regex_error& e) {
        return Error{std::string("unsupported regular expression: std::regex rejects its translation (") +
                     e.what() + ")"};
    }
    out.group_indices_ = std::move(translated->unnamed_groups);
    out.empty_means_unmatched_ = std::move(translated->empty_means_unmatched);
    out.translated_ = std::move(translated->source);
    return out;
}

std::optional<EcmaRegexp::Groups> EcmaRegexp::exec(std::string_view input) const {
    if (!regex_ || input.size() > max_regexp_input_length || !is_well_formed_utf8(input))
        return std::nullopt;
    std::match_results<std::string_view::const_iterator> match;
    try {
        if (!std::regex_search(input.begin(), input.end(), match, *regex_))
            return std::nullopt;
    } catch (const std::regex_error&) {
        // The matcher gave up (too complex): report no match rather than guess.
        return std::nullopt;
    }
    Groups groups;
    groups.reserve(group_indices_.size());
    for (std::size_t i = 0; i < group_indices_.size(); ++i) {
        const auto& sub = match[static_cast<int>(group_indices_[i])];
        if (sub.matched && !(empty_means_unmatched_[i] && sub.first == sub.second)) {
            groups.emplace_back(std::string(sub.first, sub.second));
        } else {
            groups.emplace_back(std::nullopt);
        }
    }
    return groups;
}

}  // namespace platform::url_pattern
