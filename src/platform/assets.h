// The asset-provider interface: the application's embedded page files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct AssetFile {
    std::string key;
    std::span<const std::uint8_t> bytes;
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void prepare() = 0;
    virtual std::optional<std::span<const std::uint8_t>> get(std::string_view key) const = 0;
    virtual std::vector<AssetFile> iterate() const = 0;
    // The content-security hashes of an HTML page.
    virtual std::vector<std::string> csp_hashes(std::string_view html_path) const = 0;
};

}  // namespace platform
