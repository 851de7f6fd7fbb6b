/*
 * Splits a pattern, already decoded to code points, into tokens: single characters, backslash
 * escapes, "{", "}", "*", "+" or "?" modifiers, ":name" groups and "(regexp)" groups, followed in
 * every successful run by one end token. Each token records the code point offset where it starts
 * and its value re-encoded as UTF-8. Under the strict policy the first malformed construct fails
 * the whole call. Under lenient it becomes an invalid_char token and scanning resumes after it.
 */
#include "platform/url/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "platform/url/url_text.h"

namespace platform::url_pattern {

// "$" and "_" are allowed anywhere. Otherwise the first code point needs the Unicode ID_Start
// property, and later ones need ID_Continue or must be one of the two code points listed.
bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == U'$' || c == U'_')
        return true;
    if (first)
        return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
    if (c == 0x200C || c == 0x200D)
        return true;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

namespace {

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    // Each pass starts at index_, the first code point of the next token. Every branch moves
    // index_ forward, either through add() or through a lenient error().
    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            seek_and_next(index_);
            if (cp_ == U'*') {
                add_default(TokenType::asterisk);
                continue;
            }
            if (cp_ == U'+' || cp_ == U'?') {
                add_default(TokenType::other_modifier);
                continue;
            }
            if (cp_ == U'\\') {
                // A backslash in the last position has nothing to escape.
                if (index_ == input_.size() - 1) {
                    if (!error(next_, index_, "a pattern cannot end with a backslash"))
                        return failure_;
                    continue;
                }
                // The escaped_char token's index is the backslash's position, but its value is
                // only the escaped code point. "\:" gives value ":" and moves index_ forward by 2.
                const std::size_t escaped = next_;
                next();
                add_with_length(TokenType::escaped_char, next_, escaped);
                continue;
            }
            if (cp_ == U'{') {
                add_default(TokenType::open);
                continue;
            }
            if (cp_ == U'}') {
                add_default(TokenType::close);
                continue;
            }
            if (cp_ == U':') {
                if (!name())
                    return failure_;
                continue;
            }
            if (cp_ == U'(') {
                if (!regexp())
                    return failure_;
                continue;
            }
            add_default(TokenType::character);
        }
        // The end token has an empty value and an index equal to the input length, so readers that
        // look one token ahead always find it.
        add_with_length(TokenType::end, index_, index_);
        return std::move(tokens_);
    }

private:
    // Reads the code point at next_ into cp_, then moves next_ one past it.
    void next() { cp_ = input_[next_++]; }
    void seek_and_next(std::size_t index) {
        next_ = index;
        next();
    }

    // The token starts at index_. index_ then jumps to next_position, which can lie past the
    // value's end, as for a regexp whose closing ")" is consumed but not stored.
    void add(TokenType type, std::size_t next_position, std::size_t value_position,
             std::size_t value_length) {
        tokens_.push_back(
            Token{type, index_, url_detail::encode_utf8(input_.substr(value_position, value_length))});
        index_ = next_position;
    }
    void add_with_length(TokenType type, std::size_t next_position, std::size_t value_position) {
        add(type, next_position, value_position, next_position - value_position);
    }
    void add_default(TokenType type) { add_with_length(type, next_, index_); }

    // False when the policy is strict and the failure has been recorded.
    bool error(std::size_t next_position, std::size_t value_position, const char* why) {
        if (policy_ == TokenizePolicy::strict) {
            failure_ = Error{std::string("invalid pattern: ") + why + " (at position " +
                             std::to_string(value_position) + ")"};
            return false;
        }
        // In lenient mode the span from value_position to next_position, such as the lone ":" or
        // "(" that failed, becomes one invalid_char token, and scanning resumes at next_position.
        add_with_length(TokenType::invalid_char, next_position, value_position);
        return true;
    }

    // Reads from just after the ":". For ":id/" it stops at "/", giving a name token "id" at
    // offset 0 with index_ at 3. If the first code point is not valid, only the ":" is reported as
    // an error.
    bool name() {
        std::size_t position = next_;
        const std::size_t start = position;
        while (position < input_.size()) {
            seek_and_next(position);
            if (!is_valid_name_code_point(cp_, position == start))
                break;
            position = next_;
        }
        if (position <= start)
            return error(start, index_, "a \":\" must be followed by a group name");
        add_with_length(TokenType::name, position, start);
        return true;
    }

    static bool is_ascii(char32_t c) { return c < 0x80; }

    // Scans after "(" while counting depth. An escape skips its next code point, so "\)" does not
    // close the group. For "(\d+)" the closing ")" at offset 4 gives position 5 and length 5 - 1 -
    // 1 = 3, so the value is "\d+".
    bool regexp() {
        std::size_t depth = 1;
        std::size_t position = next_;
        const std::size_t start = position;
        while (position < input_.size()) {
            seek_and_next(position);
            if (!is_ascii(cp_))
                return error(start, index_, "a regexp group may hold only ASCII characters");
            if (position == start && cp_ == U'?')
                return error(start, index_, "a regexp group cannot start with \"?\"");
            if (cp_ == U'\\') {
                if (position == input_.size() - 1)
                    return error(start, index_, "a regexp group ends with a backslash");
                next();
                if (!is_ascii(cp_))
                    return error(start, index_, "a regexp group may hold only ASCII characters");
                position = next_;
                continue;
            }
            if (cp_ == U')') {
                if (--depth == 0) {
                    position = next_;
                    break;
                }
            } else if (cp_ == U'(') {
                ++depth;
                if (position == input_.size() - 1)
                    return error(start, index_, "an unterminated regexp group");
                // Peeks one code point to require "(?", then restores next_ so the following pass
                // reads that "?" again as ordinary content.
                const std::size_t temporary = next_;
                next();
                if (cp_ != U'?') {
                    return error(start, index_, "a regexp group cannot hold a capturing group; use \"(?:\"");
                }
                next_ = temporary;
            }
            position = next_;
        }
        if (depth != 0)
            return error(start, index_, "an unterminated regexp group");
        // The extra 1 leaves out the closing ")" that position has already passed.
        const std::size_t length = position - start - 1;
        if (length == 0)
            return error(start, index_, "an empty regexp group");
        add(TokenType::regexp, position, start, length);
        return true;
    }

    std::u32string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_ = 0;
    char32_t cp_ = 0;
    Error failure_;
};

}  // namespace

// A fresh tokenizer serves each call. Token values are copied into strings, so the input view only
// has to live for the duration of the call.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace platform::url_pattern
