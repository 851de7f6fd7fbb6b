// The URL Standard's percent-encode sets, percent-encoding and percent-decoding.
#pragma once

#include <array>
#include <cstdint>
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
constexpr std::uint8_t bit(PercentEncodeSet set) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}
// For every ASCII code point, one bit for each set that holds it.
extern const std::array<std::uint8_t, 128> kPercentEncodeSetsOf;
inline bool in_percent_encode_set(char c, PercentEncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (kPercentEncodeSetsOf[byte] & bit(set)) != 0;
}
// For every ASCII code point, its bits in kPercentEncodeSetsOf, and every bit for "/", "\\", "?",
// "#" and space: the bytes at which a parser state may stop copying.
extern const std::array<std::uint8_t, 128> kPercentEncodeSetsOrStops;
// Whether the parser must look at `c` when it copies a run under `set`: `c` is encoded, or may
// end the run.
inline bool needs_a_look(char c, PercentEncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (kPercentEncodeSetsOrStops[byte] & bit(set)) != 0;
}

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
