#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>

namespace platform {

// An RGBA image (4 bytes a pixel: red, green, blue, alpha) that refers to pixel bytes
// it does not own (constant data of the program).
struct Image {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Image& o) const {
        return width == o.width && height == o.height && rgba.size() == o.rgba.size() &&
               (rgba.data() == o.rgba.data() || std::equal(rgba.begin(), rgba.end(), o.rgba.begin()));
    }
};

}  // namespace platform
