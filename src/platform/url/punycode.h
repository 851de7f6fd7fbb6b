// Punycode (RFC 3492), the encoding of a Unicode label's code points in ASCII that IDNA puts
// after "xn--".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::url_detail {

// The code points of `label` as Punycode; nothing when the encoding would overflow.
// O(n log n) in the label's length.
std::optional<std::string> punycode_encode(std::u32string_view label);
// The code points that the Punycode `text` encodes; nothing when it is not valid Punycode.
// O(n log n) in the text's length.
std::optional<std::u32string> punycode_decode(std::string_view text);

// The pieces of RFC 3492 that every form of its two procedures shares.
namespace punycode {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;

// 6.1 Bias adaptation function.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time);
// The threshold t for the digit at k = kBase * (j + 1) under `bias`.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias);
// Appends `delta` as a generalized variable-length integer.
void append_integer(std::string& output, std::uint32_t delta, std::uint32_t bias);
// Reads a generalized variable-length integer from `input` at `in` (moving it past) and adds it
// to `i`; false when the input ends first, holds a non-digit, or the sum overflows.
bool read_integer(std::string_view input, std::size_t& in, std::uint32_t& i, std::uint32_t bias);

// What decoding reads from Punycode text before it places anything: the basic code points, and
// each decoded code point with the index the RFC inserts it at, in order.
struct Insertions {
    std::string_view basic;
    std::vector<std::pair<char32_t, std::uint32_t>> insertions;
};
// Nothing when `input` is not valid Punycode.
std::optional<Insertions> read_insertions(std::string_view input);

}  // namespace punycode

}  // namespace platform::url_detail
