// Punycode (RFC 3492), the encoding of a Unicode label's code points in ASCII that IDNA puts
// after "xn--".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::url_detail {

// The code points of `label` as Punycode; nothing when the encoding would overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);
// The code points that the Punycode `text` encodes; nothing when it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view text);

}  // namespace platform::url_detail
