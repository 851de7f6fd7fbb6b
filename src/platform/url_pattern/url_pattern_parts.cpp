/*
 * Turns pattern text into a list of parts, and turns the parts back into an anchored expression
 * source with its group names and into a normalized pattern string. PatternParser walks the tokens
 * once. It collects literal text in a pending buffer, which becomes one encoded fixed-text part
 * whenever a name, regexp, wildcard, group or the end is reached. Each name, regexp or wildcard
 * part records a prefix, a suffix, a modifier and a name, and unnamed parts are numbered from
 * zero. The generators read only the parts and the options.
 */
#include "platform/url_pattern/url_pattern_parts.h"

#include <optional>

#include "platform/url_pattern/url_pattern_tokenizer.h"
#include "platform/url/url_text.h"

namespace platform::url_pattern {

PatternOptions default_options() {
    return {};
}
PatternOptions hostname_options() {
    return {".", "", false};
}
// Pathnames use "/" both as the delimiter a segment wildcard stops at and as the prefix kept with
// a named part.
PatternOptions pathname_options() {
    return {"/", "/", false};
}

// Backslash-escapes expression metacharacters and "/", one byte at a time, so "a.b" becomes
// "a\.b". Bytes of multi-byte UTF-8 sequences are never ASCII, so they pass through unchanged.
std::string escape_regexp_string(std::string_view input) {
    std::string out;
    for (char c : input) {
        switch (c) {
            case '.':
            case '+':
            case '*':
            case '?':
            case '^':
            case '$':
            case '{':
            case '}':
            case '(':
            case ')':
            case '[':
            case ']':
            case '|':
            case '/':
            case '\\':
                out.push_back('\\');
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    return out;
}

// Escapes only the characters that mean something in pattern syntax and leaves "." and "/" alone,
// so "a:b*" becomes "a\:b\*".
std::string escape_pattern_string(std::string_view input) {
    std::string out;
    for (char c : input) {
        switch (c) {
            case '+':
            case '*':
            case '?':
            case ':':
            case '{':
            case '}':
            case '(':
            case ')':
            case '\\':
                out.push_back('\\');
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    return out;
}

// A lazy run of one or more characters other than the delimiter; under pathname options this is
// "[^\/]+?".
std::string segment_wildcard_regexp(const PatternOptions& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

namespace {

std::string_view modifier_text(PartModifier modifier) {
    switch (modifier) {
        case PartModifier::zero_or_more:
            return "*";
        case PartModifier::optional:
            return "?";
        case PartModifier::one_or_more:
            return "+";
        case PartModifier::none:
            break;
    }
    return "";
}

class PatternParser {
public:
    // Keeps references to the options and the callback, so the parser must not outlive them;
    // parse_pattern_string creates and runs it in one expression.
    PatternParser(std::vector<Token> tokens, const PatternOptions& options, const EncodingCallback& encode)
        : tokens_(std::move(tokens)),
          options_(options),
          encode_(encode),
          segment_wildcard_(segment_wildcard_regexp(options)) {}

    // Each pass consumes one unit: a character followed by a name, regexp or wildcard becomes a
    // part; a lone character joins the pending text; "{...}" becomes a group; anything else must
    // be the end token. For "/books/:id" under pathname options, "/books" collects in pending,
    // then "/" with name "id" flushes it and adds part id with prefix "/".
    Result<std::vector<Part>> run() {
        while (index_ < tokens_.size()) {
            const Token* char_token = try_consume(TokenType::character);
            const Token* name_token = try_consume(TokenType::name);
            const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::string prefix = char_token ? char_token->value : "";
                // Only the options' prefix character stays with the part; for example, "-" before
                // ":id" in a pathname joins the pending text instead.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_ += prefix;
                    prefix.clear();
                }
                if (auto r = flush_pending(); !r)
                    return r.error();
                const Token* modifier = try_consume_modifier();
                if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r)
                    return r.error();
                continue;
            }
            // A character consumed above without a following name is reused here so that it is not
            // lost.
            const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            if (try_consume(TokenType::open)) {
                std::string prefix = consume_text();
                const Token* group_name = try_consume(TokenType::name);
                const Token* group_regexp = try_consume_regexp_or_wildcard(group_name);
                std::string suffix = consume_text();
                if (!try_consume(TokenType::close))
                    return unexpected("\"}\"");
                const Token* modifier = try_consume_modifier();
                if (auto r = add_part(prefix, group_name, group_regexp, suffix, modifier); !r)
                    return r.error();
                continue;
            }
            // Pending text is flushed before the end check so that trailing literal text also
            // becomes a part.
            if (auto r = flush_pending(); !r)
                return r.error();
            if (!try_consume(TokenType::end))
                return unexpected("the end of the pattern");
        }
        return std::move(parts_);
    }

private:
    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type)
            return nullptr;
        return &tokens_[index_++];
    }
    // "?" and "+" arrive as other_modifier tokens, while "*" arrives as an asterisk token.
    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::other_modifier);
        return token ? token : try_consume(TokenType::asterisk);
    }
    // An asterisk is a wildcard only when no name comes before it, so ":p*" is a name with the
    // zero-or-more modifier and "*" on its own is a full wildcard.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::regexp);
        if (!name_token && !token)
            token = try_consume(TokenType::asterisk);
        return token;
    }
    std::string consume_text() {
        std::string out;
        for (;;) {
            const Token* token = try_consume(TokenType::character);
            if (!token)
                token = try_consume(TokenType::escaped_char);
            if (!token)
                break;
            out += token->value;
        }
        return out;
    }
    // Reports the token at the current index, with its text unless it is the end token.
    Error unexpected(const char* expected) const {
        const Token& token = tokens_[index_];
        return Error{std::string("invalid pattern: expected ") + expected + " at position " +
                     std::to_string(token.index) +
                     (token.type == TokenType::end ? std::string() : ", found \"" + token.value + "\"")};
    }

    // Encodes the whole pending text at once, so "/books" becomes one fixed-text part; if encoding
    // fails, the pending text is kept and the error is returned.
    Result<void> flush_pending() {
        if (pending_.empty())
            return success();
        auto encoded = encode_(pending_);
        if (!encoded)
            return encoded.error();
        pending_.clear();
        parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), PartModifier::none, "", "", ""});
        return success();
    }

    Result<void> add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                          const std::string& suffix, const Token* modifier_token) {
        PartModifier modifier = PartModifier::none;
        if (modifier_token) {
            if (modifier_token->value == "?") {
                modifier = PartModifier::optional;
            } else if (modifier_token->value == "*") {
                modifier = PartModifier::zero_or_more;
            } else {
                modifier = PartModifier::one_or_more;
            }
        }
        // A group with no name, regexp or modifier is plain text, so "{abc}" merges into the
        // pending text and normalizes to "abc".
        if (!name_token && !regexp_or_wildcard && modifier == PartModifier::none) {
            pending_ += prefix;
            return success();
        }
        // Earlier literal text is flushed first so that the parts stay in input order.
        if (auto r = flush_pending(); !r)
            return r;
        if (!name_token && !regexp_or_wildcard) {
            // A group of fixed text with a modifier, such as "{/bar}?"; an empty group
            // means nothing, whatever its modifier.
            if (prefix.empty())
                return success();
            auto encoded = encode_(prefix);
            if (!encoded)
                return encoded.error();
            parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
            return success();
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) {
            regexp_value = segment_wildcard_;
        } else if (regexp_or_wildcard->type == TokenType::asterisk) {
            regexp_value = full_wildcard_regexp;
        } else {
            regexp_value = regexp_or_wildcard->value;
        }
        // A regexp equal to a wildcard's expression is stored as that wildcard type with an empty
        // value, so it does not count as a regexp group.
        PartType type = PartType::regexp;
        if (regexp_value == segment_wildcard_) {
            type = PartType::segment_wildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp) {
            type = PartType::full_wildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            // Unnamed parts get "0", "1" and so on in order; named parts do not advance the
            // counter.
            name = std::to_string(next_numeric_name_++);
        }
        // A name already used by an earlier part is an error, as in "/:a/:a".
        for (const Part& part : parts_) {
            if (part.name == name)
                return Error{"invalid pattern: the group name \"" + name + "\" is used twice"};
        }
        // The prefix and suffix are literal text and go through the encoder; the regexp value does
        // not.
        auto encoded_prefix = encode_(prefix);
        if (!encoded_prefix)
            return encoded_prefix.error();
        auto encoded_suffix = encode_(suffix);
        if (!encoded_suffix)
            return encoded_suffix.error();
        parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                              std::move(*encoded_prefix), std::move(*encoded_suffix)});
        return success();
    }

    std::vector<Token> tokens_;
    const PatternOptions& options_;
    const EncodingCallback& encode_;
    std::string segment_wildcard_;
    std::vector<Part> parts_;
    std::string pending_;
    std::size_t index_ = 0;
    unsigned next_numeric_name_ = 0;
};

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decodes at most four bytes, the longest UTF-8 sequence, and returns 0 when nothing decodes.
char32_t first_code_point(std::string_view text) {
    const std::u32string decoded = url_detail::decode_utf8(text.substr(0, 4));
    return decoded.empty() ? 0 : decoded.front();
}

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               const EncodingCallback& encode) {
    // The text is decoded to code points before the strict tokenizer reads it.
    auto tokens = tokenize(url_detail::decode_utf8(input), TokenizePolicy::strict);
    if (!tokens)
        return tokens.error();
    return PatternParser(std::move(*tokens), options, encode).run();
}

// Fixed text uses only non-capturing groups, so the capture groups follow the order of the names
// pushed here. "/:id" under pathname options gives "^(?:\/([^\/]+?))$" with names ["id"].
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options) {
    RegexpAndNames out;
    std::string& result = out.regexp;
    result = "^";
    for (const Part& part : parts) {
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::fixed_text) {
            if (part.modifier == PartModifier::none) {
                result += escape_regexp_string(part.value);
            } else {
                result += "(?:" + escape_regexp_string(part.value) + ")";
                result += modifier;
            }
            continue;
        }
        out.names.push_back(part.name);
        std::string value = part.value;
        if (part.type == PartType::segment_wildcard) {
            value = segment_wildcard_regexp(options);
        } else if (part.type == PartType::full_wildcard) {
            value = full_wildcard_regexp;
        }
        const bool single = part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (single) {
                result += "(" + value + ")";
                result += modifier;
            } else {
                // A repeated part without affixes captures the whole repetition as one group;
                // under pathname options, ":p+" gives "((?:[^\/]+?)+)".
                result += "((?:" + value + ")";
                result += modifier;
                result += ")";
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (single) {
            result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
            result += modifier;
            continue;
        }
        // A repeated part with affixes captures from after the first prefix, repeating the suffix
        // and prefix between items: "/:p+" gives "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))". For "*",
        // a "?" is appended to make the whole run optional.
        result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
                  suffix + ")";
        if (part.modifier == PartModifier::zero_or_more)
            result += "?";
    }
    result += "$";
    return out;
}

// Writes the parts back as pattern text, adding braces, parenthesized expressions or backslashes
// only where plainer text would parse into different parts.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::fixed_text) {
            if (part.modifier == PartModifier::none) {
                result += escape_pattern_string(part.value);
            } else {
                result += '{' + escape_pattern_string(part.value) + '}';
                result += modifier;
            }
            continue;
        }
        // Names starting with a digit were generated for unnamed parts, so they are not written as
        // ":name".
        const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
        // A suffix, or a prefix other than the options' prefix, can only be parsed inside braces.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // A named part followed by text that could continue its name needs braces: ":a" followed
        // by fixed "b" would read back as ":ab", so it is written "{:a}b". An unnamed part written
        // in parentheses right after it would read back as a's regexp.
        if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
            part.modifier == PartModifier::none && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::fixed_text) {
                needs_grouping =
                    !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
            } else {
                needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
            }
        }
        // A part without a prefix, placed after text that ends in the prefix character, would take
        // that character as its prefix when parsed again; under pathname options, fixed "/foo/"
        // followed by an unprefixed ":id" is written "/foo/{:id}".
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
            !previous->value.empty() && !options.prefix.empty() &&
            previous->value.back() == options.prefix[0]) {
            needs_grouping = true;
        }
        if (needs_grouping)
            result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name)
            result += ":" + part.name;
        // An unnamed segment wildcard has no short form, so its expression is written in
        // parentheses; a named one is just ":name".
        if (part.type == PartType::regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::segment_wildcard && !custom_name) {
            result += '(' + segment_wildcard_regexp(options) + ')';
        } else if (part.type == PartType::full_wildcard) {
            // The short "*" is written only where it cannot be read as the previous part's
            // modifier; otherwise the full expression is written in parentheses.
            if (!custom_name &&
                (!previous || previous->type == PartType::fixed_text ||
                 previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(";
                result += full_wildcard_regexp;
                result += ")";
            }
        }
        // A named part whose suffix starts with a name character gets a backslash so that the
        // suffix is not read into the name: ":a" with suffix "b" gives "{:a\b}".
        if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        // The modifier comes after the closing brace so that it applies to the whole group.
        result += modifier;
    }
    return result;
}

}  // namespace platform::url_pattern
