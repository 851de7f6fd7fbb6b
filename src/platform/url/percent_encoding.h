// The URL Standard's percent-encode sets, percent-encoding and percent-decoding.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// For every byte, its bits in kPercentEncodeSetsOf (every bit from 0x80 on), and every bit for
// "/", "\\", "?", "#" and space: the bytes at which a parser state may stop copying.
extern const std::array<std::uint8_t, 256> kPercentEncodeSetsOrStops;
// Whether the parser must look at `c` when it copies a run under `set`: `c` is encoded, or may
// end the run.
inline bool needs_a_look(char c, PercentEncodeSet set) {
    return (kPercentEncodeSetsOrStops[static_cast<unsigned char>(c)] & bit(set)) != 0;
}

// How many bytes from `text` on need no look under any set (needs_a_look is false for each),
// found sixteen at a time where the processor has SSE2; at least 0, and less than needed when
// it cannot tell. The caller checks each byte from there on as usual.
inline std::size_t count_plain_bytes(const char* text, std::size_t size) {
    std::size_t count = 0;
#if defined(__SSE2__)
    // Every byte any set encodes or a state stops at: below "$" (controls, space, "!", the
    // "!" needlessly), ' / < > ? \ ^ ` { } and 0x7F; bytes from 0x80 on are negative, so below "$".
    const __m128i below = _mm_set1_epi8('$');
    while (count + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + count));
        __m128i hit = _mm_cmplt_epi8(block, below);
        for (const char c : {'\'', '/', '<', '>', '?', '\\', '^', '`', '{', '}', '\x7F'}) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) {
            return count + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        count += 16;
    }
#else
    (void)text;
    (void)size;
#endif
    return count;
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
