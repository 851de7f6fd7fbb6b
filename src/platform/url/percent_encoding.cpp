#include "platform/url/percent_encoding.h"

#include "platform/url/url_text.h"

namespace platform::url_detail {

namespace {

constexpr std::uint8_t kAllSets = 0xFF;

// For every ASCII code point, the sets that hold it, one bit per set. The sets nest
// (c0_control within fragment and query, query within special_query and path, path within
// userinfo, userinfo within component within form_urlencoded), so each code point is marked
// with the smallest sets that add it and every set above them.
constexpr std::array<std::uint8_t, 128> make_table() {
    std::array<std::uint8_t, 128> table{};
    constexpr std::uint8_t from_path = bit(PercentEncodeSet::path) | bit(PercentEncodeSet::userinfo) |
                                       bit(PercentEncodeSet::component) |
                                       bit(PercentEncodeSet::form_urlencoded);
    constexpr std::uint8_t from_userinfo = bit(PercentEncodeSet::userinfo) |
                                           bit(PercentEncodeSet::component) |
                                           bit(PercentEncodeSet::form_urlencoded);
    constexpr std::uint8_t from_component =
        bit(PercentEncodeSet::component) | bit(PercentEncodeSet::form_urlencoded);
    constexpr std::uint8_t query_and_above =
        bit(PercentEncodeSet::query) | bit(PercentEncodeSet::special_query) | from_path;
    constexpr std::uint8_t fragment_only = bit(PercentEncodeSet::fragment);

    for (int c = 0; c < 0x20; ++c) {
        table[c] = kAllSets;
    }
    table[0x7F] = kAllSets;
    // Space, " < >: in every set but c0_control.
    for (char c : {' ', '"', '<', '>'}) {
        table[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(query_and_above | fragment_only);
    }
    // #: the query sets and those built on them, not fragment.
    table['#'] = query_and_above;
    // `: fragment, and path and above.
    table['`'] = static_cast<std::uint8_t>(fragment_only | from_path);
    // ': special_query, and form_urlencoded.
    table['\''] = static_cast<std::uint8_t>(bit(PercentEncodeSet::special_query) |
                                            bit(PercentEncodeSet::form_urlencoded));
    for (char c : {'?', '^', '{', '}'}) {
        table[static_cast<unsigned char>(c)] = from_path;
    }
    for (char c : {'/', ':', ';', '=', '@', '[', '\\', ']', '|'}) {
        table[static_cast<unsigned char>(c)] = from_userinfo;
    }
    for (char c : {'$', '%', '&', '+', ','}) {
        table[static_cast<unsigned char>(c)] = from_component;
    }
    for (char c : {'!', '(', ')', '~'}) {
        table[static_cast<unsigned char>(c)] = bit(PercentEncodeSet::form_urlencoded);
    }
    return table;
}

}  // namespace

constexpr std::array<std::uint8_t, 128> kPercentEncodeSetsOf = make_table();
constexpr std::array<std::uint8_t, 256> kPercentEncodeSetsOrStops = [] {
    std::array<std::uint8_t, 256> table{};
    const std::array<std::uint8_t, 128> ascii = make_table();
    for (int c = 0; c < 256; ++c) {
        table[c] = c < 0x80 ? ascii[c] : kAllSets;
    }
    for (char c : {'/', '\\', '?', '#', ' '}) {
        table[static_cast<unsigned char>(c)] = kAllSets;
    }
    return table;
}();

void append_percent_encoded(std::string_view text, PercentEncodeSet set, std::string& out) {
    // Runs that need no encoding, the bulk of most text, are copied whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (in_percent_encode_set(text[i], set)) {
            out.append(text.data() + start, i - start);
            append_percent_encoded(text[i], set, out);
            start = i + 1;
        }
    }
    out.append(text.data() + start, text.size() - start);
}

std::string percent_decode(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            output.push_back(
                static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2])));
            i += 2;
        } else {
            output.push_back(c);
        }
    }
    return output;
}

}  // namespace platform::url_detail
