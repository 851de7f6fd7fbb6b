// Text helpers of the URL parser: ASCII character classes and UTF-8 decoding with replacement.
#pragma once

#include <string>
#include <string_view>

namespace platform::url_detail {

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper_alpha(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower_alpha(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char to_ascii_lower(char c) {
    return is_ascii_upper_alpha(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}
// The value of an ASCII hex digit.
constexpr int hex_digit_value(char c) {
    return is_ascii_digit(c) ? c - '0' : (to_ascii_lower(c) - 'a' + 10);
}
// A C0 control or U+0020 SPACE: what the parser strips from both ends of its input.
constexpr bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

bool is_ascii(std::string_view text);
void ascii_lowercase(std::string& text);
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

// Whether `bytes` are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Appends `bytes` to `out` read as UTF-8 the way the Encoding Standard's UTF-8 decoder reads them:
// each maximal ill-formed subsequence becomes U+FFFD. The appended text is always valid UTF-8.
void append_utf8_with_replacement(std::string_view bytes, std::string& out);
// `bytes` as valid UTF-8: a view of `bytes` itself when they already are, else of `storage`.
std::string_view as_valid_utf8(std::string_view bytes, std::string& storage);
// `bytes` decoded into code points by the same UTF-8 decoder.
std::u32string decode_utf8(std::string_view bytes);
// Appends `code_point` as UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

}  // namespace platform::url_detail
