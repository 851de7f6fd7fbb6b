// The URL Standard's percent-encode sets, percent-encoding and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace platform::url_detail {

// Each set holds every code point above U+007E; they differ in the ASCII they add.
enum class PercentEncodeSet : unsigned char {
    c0_control,       // C0 controls
    fragment,         // c0_control and space " < > `
    query,            // c0_control and space " # < >
    special_query,    // query and '
    path,             // query and ? ^ ` { }
    userinfo,         // path and / : ; = @ [ \ ] |
    component,        // userinfo and $ % & + ,
    form_urlencoded,  // component and ! ' ( ) ~
};

// Whether the byte `c` of a UTF-8 sequence is written as %XX under `set`. Every byte of a
// non-ASCII code point is, so a byte-by-byte walk gives the same text as the standard's walk
// over code points.
bool in_percent_encode_set(char c, PercentEncodeSet set);

// Appends `c`, percent-encoded (upper-case hex) when it is in `set`.
inline void append_percent_encoded(char c, PercentEncodeSet set, std::string& out) {
    if (in_percent_encode_set(c, set)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    } else {
        out.push_back(c);
    }
}

// UTF-8 percent-encodes `text` (which must be valid UTF-8) under `set`, appending to `out`.
void append_percent_encoded(std::string_view text, PercentEncodeSet set, std::string& out);

// Percent-decodes `input` into bytes: each "%XX" with two hex digits becomes that byte, any
// other byte, including a "%" not followed by two hex digits, is kept.
std::string percent_decode(std::string_view input);

}  // namespace platform::url_detail
