/*
 * Converts tray data into the byte layouts StatusNotifierItem and dbusmenu expect; both functions
 * are pure and keep no state.
 */
#include "platform/gtk/tray_formats.h"

namespace platform::gtk {

std::vector<std::uint8_t> rgba_to_argb32(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> argb;
    const std::size_t pixels = rgba.size() / 4;
    argb.reserve(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        // Example: the RGBA bytes 10 20 30 255 come out as 255 10 20 30.
        argb.push_back(p[3]);
        argb.push_back(p[0]);
        argb.push_back(p[1]);
        argb.push_back(p[2]);
    }
    return argb;
}

std::string dbusmenu_label(std::string_view caption) {
    std::string label;
    label.reserve(caption.size());
    for (char c : caption) {
        // Example: "a_b" becomes "a__b".
        if (c == '_') {
            label += '_';
        }
        label += c;
    }
    return label;
}

}  // namespace platform::gtk
