// The URL Standard's host parser and its parts: IPv4 and IPv6 addresses, opaque hosts, the
// forbidden code points, and host serialization.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::url_detail {

// For every ASCII code point: bit 0 when it is a forbidden host code point, bit 1 when it is a
// forbidden domain code point.
inline constexpr std::array<std::uint8_t, 128> kForbiddenInHost = [] {
    std::array<std::uint8_t, 128> table{};
    for (char c :
         {'\0', '\t', '\n', '\r', ' ', '#', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'}) {
        table[static_cast<unsigned char>(c)] = 3;
    }
    for (int c = 0; c <= 0x1F; ++c) {
        table[c] |= 2;
    }
    table['%'] |= 2;
    table[0x7F] |= 2;
    return table;
}();

// U+0000, tab, LF, CR, space, # / : < > ? @ [ \ ] ^ |
inline bool is_forbidden_host_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (kForbiddenInHost[byte] & 1) != 0;
}
// The forbidden host code points, C0 controls, % and U+007F.
inline bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (kForbiddenInHost[byte] & 2) != 0;
}

// The host parser, on input that is already valid UTF-8. `is_opaque` picks the opaque-host
// parser (hosts of non-special URLs). Gives the serialized host.
Result<std::string> parse_host_utf8(std::string_view input, bool is_opaque);

// The ends-in-a-number checker: whether the last label (ignoring one trailing dot) is a
// decimal number or a "0x" hex number, so the domain must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

using Ipv4Address = std::uint32_t;
using Ipv6Address = std::array<std::uint16_t, 8>;

Result<Ipv4Address> parse_ipv4(std::string_view input);
Result<Ipv6Address> parse_ipv6(std::string_view input);
void append_ipv4(Ipv4Address address, std::string& out);
// Lower-case hex pieces; the first longest run of two or more zero pieces becomes "::".
void append_ipv6(const Ipv6Address& address, std::string& out);

}  // namespace platform::url_detail
