// Shell-style globs for window labels: "*" matches any run of characters, "?" one
// character, "[...]" one character of a class ("[!...]" or "[^...]" negated, "a-z"
// ranges, "]" literal when first), and "\" takes the next character literally.
// Matching is exact and case-sensitive, by code point.
#include <utility>
#include <vector>

#include "platform/url/url_pattern.h"
#include "platform/url/url_text.h"

namespace platform {

// A pattern compiled to a flat list of items; every item except any_run stands for exactly one
// code point of the text, which is what lets glob_matches backtrack only to the last star.
struct GlobPattern::Compiled {
    enum class Kind { literal, any_one, any_run, char_class };
    struct Item {
        Kind kind = Kind::literal;
        char32_t code_point = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;

        // any_run gives false because glob_matches handles it before ever calling matches. For a
        // class, e.g. "[!a-c]" against 'b': 'b' lies in (a, c), so in is true and the result is
        // false.
        bool matches(char32_t c) const {
            switch (kind) {
                case Kind::literal:
                    return c == code_point;
                case Kind::any_one:
                    return true;
                case Kind::any_run:
                    return false;
                case Kind::char_class:
                    break;
            }
            bool in = false;
            for (const auto& [lo, hi] : ranges) {
                if (c >= lo && c <= hi) {
                    in = true;
                    break;
                }
            }
            return in != negated;
        }
    };
    std::vector<Item> items;
};

namespace {

using Compiled = GlobPattern::Compiled;

Error glob_error(std::string_view text, const std::string& why) {
    return Error{"invalid glob pattern \"" + std::string(text) + "\": " + why};
}

}  // namespace

Result<GlobPattern> compile_glob_pattern(std::string_view text) {
    // Decoded first, so "?" and a class each take one code point rather than one UTF-8 byte.
    const std::u32string input = url_detail::decode_utf8(text);
    auto compiled = std::make_shared<Compiled>();
    std::size_t i = 0;
    while (i < input.size()) {
        const char32_t c = input[i++];
        Compiled::Item item;
        if (c == U'*') {
            // Consecutive stars mean the same as one.
            if (!compiled->items.empty() && compiled->items.back().kind == Compiled::Kind::any_run)
                continue;
            item.kind = Compiled::Kind::any_run;
        } else if (c == U'?') {
            item.kind = Compiled::Kind::any_one;
        } else if (c == U'\\') {
            if (i >= input.size())
                return glob_error(text, "it ends with an unescaped \"\\\"");
            // The escaped code point becomes a literal, so "\*" matches only '*'.
            item.code_point = input[i++];
        } else if (c == U'[') {
            item.kind = Compiled::Kind::char_class;
            if (i < input.size() && (input[i] == U'!' || input[i] == U'^')) {
                item.negated = true;
                ++i;
            }
            bool first = true;
            bool closed = false;
            while (i < input.size()) {
                char32_t lo = input[i];
                // A "]" right after "[" (or "[!") is a member, not the end: "[]a]" holds ']' and
                // 'a' and closes at the second "]".
                if (lo == U']' && !first) {
                    ++i;
                    closed = true;
                    break;
                }
                first = false;
                ++i;
                if (lo == U'\\') {
                    // Breaking out leaves closed false, so a class ending in a lone "\" is
                    // reported as unclosed.
                    if (i >= input.size())
                        break;
                    lo = input[i++];
                }
                char32_t hi = lo;
                // "-" makes a range only between two code points; "[a-]" holds 'a' and '-' as
                // literals.
                if (i + 1 < input.size() && input[i] == U'-' && input[i + 1] != U']') {
                    hi = input[i + 1];
                    i += 2;
                    if (hi == U'\\') {
                        if (i >= input.size())
                            break;
                        hi = input[i++];
                    }
                    // "[z-a]" fails here rather than matching nothing.
                    if (hi < lo)
                        return glob_error(text, "a range in a class runs backwards");
                }
                item.ranges.emplace_back(lo, hi);
            }
            if (!closed)
                return glob_error(text, "a \"[\" class is not closed by \"]\"");
        } else {
            item.code_point = c;
        }
        compiled->items.push_back(std::move(item));
    }
    return GlobPattern{std::string(text), std::move(compiled)};
}

bool glob_matches(const GlobPattern& pattern, std::string_view text) {
    // A pattern with no compiled form matches nothing, not even empty text.
    if (!pattern.compiled)
        return false;
    const auto& items = pattern.compiled->items;
    const std::u32string input = url_detail::decode_utf8(text);
    // Greedy matching that backtracks only to the last "*": each other item takes exactly
    // one character, so this finds a match whenever one exists.
    std::size_t p = 0, s = 0;
    // star equal to items.size() means no "*" has been passed yet, so a mismatch fails at once.
    std::size_t star = items.size(), star_s = 0;
    while (s < input.size()) {
        if (p < items.size() && items[p].kind == Compiled::Kind::any_run) {
            star = p++;
            star_s = s;
        } else if (p < items.size() && items[p].matches(input[s])) {
            ++p;
            ++s;
        } else if (star != items.size()) {
            // Backtrack: the last star swallows one more character. "a*c" on "abbc": 'a' matches,
            // the star records s=1, 'c' fails on 'b' twice and retries from s=2 and s=3, then
            // matches 'c' at s=3.
            p = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so "ab*" matches "ab"; any other item left over means the
    // text ran out too early.
    while (p < items.size() && items[p].kind == Compiled::Kind::any_run)
        ++p;
    return p == items.size();
}

}  // namespace platform
