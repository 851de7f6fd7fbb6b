// UTS #46 processing as domain to ASCII runs it: nontransitional, CheckHyphens off, CheckBidi
// and CheckJoiners on, UseSTD3ASCIIRules off, VerifyDnsLength off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::url_detail {

// 1. Map: each code point by its status in the mapping table. Nothing when the domain holds a
// disallowed code point, which no later step could accept.
std::optional<std::u32string> uts46_map(std::u32string_view domain);
// Unicode ToASCII on the code points of a domain.
Result<std::string> unicode_to_ascii(std::u32string_view domain);

}  // namespace platform::url_detail
