// The URL pattern tokenizer: splits a pattern string into tokens (fixed characters,
// names, regexp groups, modifiers, braces).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::url_pattern {

enum class TokenType {
    open,            // "{"
    close,           // "}"
    regexp,          // "(...)": the value is the text between the parentheses
    name,            // ":name": the value is the name
    character,       // any other code point
    escaped_char,    // "\x": the value is x
    other_modifier,  // "?" or "+"
    asterisk,        // "*"
    end,
    invalid_char,  // produced by the lenient policy where the strict one fails
};

// The strict policy fails on malformed input; the lenient one (used for constructor
// strings, which are parsed again per component) turns it into invalid_char tokens.
enum class TokenizePolicy { strict, lenient };

struct Token {
    TokenType type = TokenType::end;
    std::size_t index = 0;  // position in the input, in code points
    std::string value;      // UTF-8
};

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// Whether a code point may start (first) or continue a group name: the ECMAScript
// identifier characters.
bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace platform::url_pattern
