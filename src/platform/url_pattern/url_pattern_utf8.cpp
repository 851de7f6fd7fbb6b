/*
 * Converts between UTF-8 bytes and code points for the URL pattern code. decode_utf8 walks the
 * bytes once and replaces each ill-formed piece with U+FFFD. encode_utf8 passes each code point to
 * append_utf8, which writes 1 to 4 bytes and substitutes U+FFFD for surrogates and for values
 * above U+10FFFF. No state is kept between calls.
 */
#include "platform/url_pattern/url_pattern_utf8.h"

namespace platform::url_pattern {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound on the output
    // size.
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Lead bytes C0, C1 and F5 to FF match no branch, and neither does a stray continuation
        // byte; each of them becomes one U+FFFD.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4, cp = b0 & 0x07, min = 0x10000;
        }
        if (length == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Consume the longest valid prefix of the sequence; an interrupted sequence
        // gives one replacement character, as the WHATWG decoder does.
        int taken = 1;
        bool valid = true;
        while (taken < length) {
            if (i + taken >= n) {
                valid = false;
                break;
            }
            const auto b = static_cast<unsigned char>(text[i + taken]);
            // The narrower second-byte ranges reject overlong three- and four-byte forms (after E0
            // and F0), UTF-16 surrogates (after ED) and values above U+10FFFF (after F4).
            char32_t lo = 0x80, hi = 0xBF;
            if (taken == 1) {
                if (b0 == 0xE0)
                    lo = 0xA0;
                if (b0 == 0xED)
                    hi = 0x9F;
                if (b0 == 0xF0)
                    lo = 0x90;
                if (b0 == 0xF4)
                    hi = 0x8F;
            }
            if (b < lo || b > hi) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
            ++taken;
        }
        if (!valid || cp < min) {
            out.push_back(0xFFFD);
            // Skips the lead byte and the continuation bytes accepted so far, but not the
            // offending byte, which is read again as a new start: E2 82 41 gives U+FFFD and then
            // "A".
            i += taken;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates have no legal UTF-8 form, so they are written as U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        append_utf8(out, 0xFFFD);
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t cp : code_points)
        append_utf8(out, cp);
    return out;
}

}  // namespace platform::url_pattern
