// UTF-8 helpers shared by the URL pattern and glob matchers: decoding into code points
// (ill-formed sequences read as U+FFFD) and encoding back.
#pragma once

#include <string>
#include <string_view>

namespace platform::url_pattern {

std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

}  // namespace platform::url_pattern
