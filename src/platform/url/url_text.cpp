/*
 * Holds the ASCII helpers of the URL code and a single UTF-8 decoder, for_each_utf8_sequence. The
 * validity check, the repairing copy and the code point decoder all run on that decoder, so they
 * agree on which bytes are ill-formed and where each U+FFFD goes. append_utf8 and encode_utf8 go
 * the other way and never write a surrogate or a value past U+10FFFF.
 */
#include "platform/url/url_text.h"

#include <algorithm>

namespace platform::url_detail {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void ascii_lowercase(std::string& text) {
    for (char& c : text) {
        c = to_ascii_lower(c);
    }
}

// Only ASCII letters are folded; any other byte, UTF-8 bytes included, must match exactly.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// The Encoding Standard's UTF-8 decoder, calling `emit_valid(begin, length)` for each well-formed
// sequence and `emit_replacement()` for each maximal ill-formed subsequence.
template <class Valid, class Replacement>
void for_each_utf8_sequence(std::string_view bytes, Valid emit_valid, Replacement emit_replacement) {
    // bytes_needed counts the continuation bytes still expected. The two boundaries limit only the
    // next continuation byte and are reset to 0x80 to 0xBF once it is accepted.
    int bytes_needed = 0;
    int bytes_seen = 0;
    unsigned lower_boundary = 0x80;
    unsigned upper_boundary = 0xBF;
    std::size_t sequence_start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (bytes_needed == 0) {
            sequence_start = i;
            if (byte <= 0x7F) {
                emit_valid(i, 1);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // E0 and F0 raise the floor to reject overlong forms. ED lowers the ceiling to
                // exclude surrogates, and F4 lowers it to stay within U+10FFFF.
                if (byte == 0xE0) {
                    lower_boundary = 0xA0;
                } else if (byte == 0xED) {
                    upper_boundary = 0x9F;
                }
                bytes_needed = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) {
                    lower_boundary = 0x90;
                } else if (byte == 0xF4) {
                    upper_boundary = 0x8F;
                }
                bytes_needed = 3;
            } else {
                // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF each become one replacement.
                emit_replacement();
            }
            continue;
        }
        if (byte < lower_boundary || byte > upper_boundary) {
            // The sequence ends ill-formed here; this byte starts over as a fresh one.
            bytes_needed = 0;
            bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            emit_replacement();
            // No underflow is possible here, because the sequence began at an earlier index. The
            // bytes E2 41 yield one replacement and then "A".
            --i;
            continue;
        }
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        ++bytes_seen;
        if (bytes_seen == bytes_needed) {
            emit_valid(sequence_start, i - sequence_start + 1);
            bytes_needed = 0;
            bytes_seen = 0;
        }
    }
    // A sequence cut off by the end of input, such as a trailing E2 82, yields a single
    // replacement.
    if (bytes_needed != 0) {
        emit_replacement();
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    // Plain ASCII, by far the most common input, needs no decoding.
    if (is_ascii(bytes)) {
        return true;
    }
    bool valid = true;
    for_each_utf8_sequence(
        bytes, [](std::size_t, std::size_t) {}, [&valid] { valid = false; });
    return valid;
}

void append_utf8_with_replacement(std::string_view bytes, std::string& out) {
    for_each_utf8_sequence(
        bytes, [&](std::size_t begin, std::size_t length) { out.append(bytes.data() + begin, length); },
        [&out] { out.append("\xEF\xBF\xBD"); });
}

std::string_view as_valid_utf8(std::string_view bytes, std::string& storage) {
    if (is_valid_utf8(bytes)) {
        return bytes;
    }
    storage.clear();
    // Each replacement takes three bytes, so the output can be longer than the input. The returned
    // view points into storage, which must outlive it.
    storage.reserve(bytes.size() + 8);
    append_utf8_with_replacement(bytes, storage);
    return storage;
}

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for_each_utf8_sequence(
        bytes,
        [&](std::size_t begin, std::size_t length) {
            const auto lead = static_cast<unsigned char>(bytes[begin]);
            if (length == 1) {
                out.push_back(lead);
                return;
            }
            // The lead byte keeps 7 - length bits, each continuation byte 6.
            char32_t code_point = lead & (0x7Fu >> length);
            for (std::size_t i = 1; i < length; ++i) {
                code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[begin + i]) & 0x3Fu);
            }
            out.push_back(code_point);
        },
        [&out] { out.push_back(0xFFFD); });
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    // This keeps the output valid UTF-8 whatever code points the caller passes.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        code_point = 0xFFFD;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    // The code point count is only a lower bound on the byte count.
    out.reserve(code_points.size());
    for (char32_t code_point : code_points) {
        append_utf8(out, code_point);
    }
    return out;
}

}  // namespace platform::url_detail
