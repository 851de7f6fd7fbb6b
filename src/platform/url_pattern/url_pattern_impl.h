// The compiled URL pattern behind CompiledUrlPattern.
#pragma once

#include <array>

#include "platform/url_pattern/url_pattern.h"
#include "platform/url_pattern/url_pattern_component.h"

namespace platform {

class UrlPattern {
public:
    explicit UrlPattern(std::array<url_pattern::Component, 8> components)
        : components_(std::move(components)) {}

    const url_pattern::Component& component(UrlComponent which) const {
        return components_[static_cast<std::size_t>(which)];
    }
    bool has_regexp_groups() const {
        for (const auto& c : components_) {
            if (c.has_regexp_groups())
                return true;
        }
        return false;
    }

    // Matches the eight canonical component values of one input.
    std::optional<UrlPatternResult> match(const std::array<std::string, 8>& values) const;

private:
    std::array<url_pattern::Component, 8> components_;
};

}  // namespace platform
