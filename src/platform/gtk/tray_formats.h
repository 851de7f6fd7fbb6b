// Pure conversions for the tray: the icon's pixels as StatusNotifierItem carries them
// and menu captions as dbusmenu reads them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// RGBA pixels (red, green, blue, alpha; straight alpha) to ARGB32 in network byte order
// (alpha, red, green, blue), the IconPixmap format. A trailing partial pixel is dropped.
std::vector<std::uint8_t> rgba_to_argb32(std::span<const std::uint8_t> rgba);

// A caption for a dbusmenu "label": the protocol reads `_` as the mnemonic mark, so a
// literal underscore is doubled.
std::string dbusmenu_label(std::string_view caption);

}  // namespace platform::gtk
