// Semantic versions (semver.org 2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build_metadata;

    bool operator==(const SemanticVersion&) const = default;
};

Result<SemanticVersion> parse_version(std::string_view text);
// Precedence: build metadata plays no part; a pre-release sorts below its release.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);
std::string version_to_text(const SemanticVersion& v);

}  // namespace platform
