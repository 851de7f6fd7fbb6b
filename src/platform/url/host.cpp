#include "platform/url/host.h"

#include <algorithm>
#include <array>

#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"
#include "platform/url/url_text.h"

namespace platform::url_detail {

namespace {

// A value past every IPv4 address; larger numbers are held at it, since any number that large
// already makes the address fail.
constexpr std::uint64_t kPastIpv4 = std::uint64_t{1} << 32;

// The IPv4 number parser: a part in decimal, in hex after "0x" or "0X", or in octal after a
// leading "0". Nothing when the part is not a number. (Its validation error, step 2, is not
// reported.)
// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // 1. An empty part is no number.
    if (input.empty()) {
        return std::nullopt;
    }
    // 3-5. Pick the radix from the prefix and drop the prefix.
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. "0x" or "0" alone is zero.
    if (input.empty()) {
        return 0;
    }
    // 7-9. Every code point must be a digit of the radix; the value, held at kPastIpv4.
    std::uint64_t output = 0;
    for (char c : input) {
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_digit_value(c));
        } else if ((radix == 10 && is_ascii_digit(c)) || (radix == 8 && c >= '0' && c <= '7')) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        output = output * radix + digit;
        if (output > kPastIpv4) {
            output = kPastIpv4;
        }
    }
    return output;
}

}  // namespace

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view domain) {
    // 1-2. Split on "."; a single trailing empty label is dropped (but "" alone is no number).
    if (domain.empty()) {
        return false;
    }
    if (domain.back() == '.') {
        domain.remove_suffix(1);
    }
    // 3. The last label.
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    // 4. All ASCII digits.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) {
        return true;
    }
    // 5-6. Or any other form the IPv4 number parser takes (that is, hex after "0x").
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<Ipv4Address> parse_ipv4(std::string_view input) {
    // 1-2. Split on "."; one trailing empty part is allowed and dropped.
    if (!input.empty() && input.back() == '.' && input.size() > 1) {
        input.remove_suffix(1);
    }
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // 3. At most four parts.
        if (count == numbers.size()) {
            return Error{"an IPv4 address has more than four parts"};
        }
        // 4-5. Each part is a number.
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return Error{"an IPv4 address has a part that is not a number"};
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // 6-7. Every part but the last fits in a byte.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return Error{"an IPv4 address has a part above 255"};
        }
    }
    // 8. The last part fills the bytes the others left.
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return Error{"an IPv4 address is out of range"};
    }
    // 9-13. Combine.
    std::uint64_t ipv4 = last;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    return static_cast<Ipv4Address>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
Result<Ipv6Address> parse_ipv6(std::string_view input) {
    // 1-4.
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // The code point at `i` as a byte value, or -1 past the end.
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    const Error invalid{"invalid IPv6 address"};

    // 5. A leading "::".
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return invalid;
        }
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. The pieces.
    while (at(pointer) != -1) {
        // 6.1.
        if (piece_index == 8) {
            return invalid;
        }
        // 6.2.
        if (at(pointer) == ':') {
            if (compress) {
                return invalid;
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3-6.4.
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(input[pointer])) {
            value = value * 0x10 + static_cast<unsigned>(hex_digit_value(input[pointer]));
            ++pointer;
            ++length;
        }
        // 6.5. An embedded IPv4 address fills the last two pieces.
        if (at(pointer) == '.') {
            // 6.5.1.
            if (length == 0) {
                return invalid;
            }
            // 6.5.2.
            pointer -= length;
            // 6.5.3.
            if (piece_index > 6) {
                return invalid;
            }
            // 6.5.4.
            int numbers_seen = 0;
            // 6.5.5.
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return invalid;
                    }
                }
                // 6.5.5.3.
                if (at(pointer) == -1 || !is_ascii_digit(input[pointer])) {
                    return invalid;
                }
                // 6.5.5.4.
                while (at(pointer) != -1 && is_ascii_digit(input[pointer])) {
                    const auto number = static_cast<unsigned>(input[pointer] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return invalid;  // a leading zero
                    } else {
                        *ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return invalid;
                    }
                    ++pointer;
                }
                // 6.5.5.5-6.5.5.7.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            // 6.5.6.
            if (numbers_seen != 4) {
                return invalid;
            }
            // 6.5.7.
            break;
        }
        // 6.6.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1) {
                return invalid;
            }
        } else if (at(pointer) != -1) {
            // 6.7.
            return invalid;
        }
        // 6.8-6.9.
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after "::" to the end.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. Without "::" all eight pieces must be there.
        return invalid;
    }
    // 9.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4(Ipv4Address address, std::string& out) {
    // 1-4. The four bytes from the highest, in decimal, with "." between.
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0) {
            out.push_back('.');
        }
    }
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(const Ipv6Address& address, std::string& out) {
    // 2-3. The first longest run of two or more zero pieces.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    // 4-5. The pieces, with the run written as "::".
    static constexpr char kHex[] = "0123456789abcdef";
    bool ignore0 = false;
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        if (ignore0 && address[piece_index] == 0) {
            continue;
        }
        ignore0 = false;
        if (compress == piece_index) {
            out += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (piece_index != 7) {
            out.push_back(':');
        }
    }
}

namespace {

// The opaque-host parser: no forbidden host code point, then C0 controls and non-ASCII
// percent-encoded.
// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<std::string> parse_opaque_host(std::string_view input) {
    // 1. (2-3 are validation errors only.)
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) {
            return Error{"a host holds a forbidden code point"};
        }
    }
    // 4.
    std::string output;
    output.reserve(input.size());
    append_percent_encoded(input, PercentEncodeSet::c0_control, output);
    return output;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
Result<std::string> parse_host_utf8(std::string_view input, bool is_opaque) {
    // 1. An IPv6 address in brackets.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return Error{"an IPv6 address lacks its closing bracket"};
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return address.error();
        }
        std::string host = "[";
        append_ipv6(*address, host);
        host.push_back(']');
        return host;
    }
    // 2. Hosts of non-special URLs are opaque.
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // 3. The callers never pass an empty input for a special URL.
    // 4. Percent-decode, then read as UTF-8 (ill-formed bytes become U+FFFD, which domain to
    // ASCII refuses).
    std::string decoded_storage;
    std::string_view decoded = input;
    if (input.find('%') != std::string_view::npos) {
        decoded_storage = percent_decode(input);
        decoded = decoded_storage;
    }
    // 5-6. Domain to ASCII, which also refuses forbidden domain code points.
    auto ascii_domain = domain_to_ascii(decoded);
    if (!ascii_domain) {
        return ascii_domain;
    }
    // 7. A domain whose last label is a number is an IPv4 address.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return address.error();
        }
        std::string host;
        host.reserve(15);
        append_ipv4(*address, host);
        return host;
    }
    // 8. Otherwise the domain itself.
    return ascii_domain;
}

}  // namespace platform::url_detail

namespace platform {

Result<std::string> parse_host(std::string_view input, bool not_special) {
    std::string storage;
    return url_detail::parse_host_utf8(url_detail::as_valid_utf8(input, storage), not_special);
}

}  // namespace platform
