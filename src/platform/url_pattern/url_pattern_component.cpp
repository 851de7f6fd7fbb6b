/*
 * Compiles one component's pattern text into parts, and from those parts derives the normalized
 * pattern string, the expression source and the group names. Compilation also sorts the parts into
 * a shape: no parts, one plain fixed text (only when case matters) or one plain full wildcard.
 * Only the general shape builds an EcmaRegexp. match switches on the shape, and
 * matches_special_scheme calls match once for each special scheme name until one succeeds.
 */
#include "platform/url_pattern/url_pattern_component.h"

namespace platform::url_pattern {

Result<Component> Component::compile(std::string_view input, const EncodingCallback& encode,
                                     const PatternOptions& options) {
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts)
        return parts.error();
    RegexpAndNames generated = generate_regexp_and_names(*parts, options);

    Component out;
    out.pattern_string_ = generate_pattern_string(*parts, options);
    out.regexp_source_ = std::move(generated.regexp);
    out.group_names_ = std::move(generated.names);
    for (const Part& part : *parts) {
        if (part.type == PartType::regexp)
            out.has_regexp_groups_ = true;
    }
    // A part is plain when it has no modifier, prefix or suffix. "*" gives one full-wildcard part
    // and the full_wildcard shape, while "{foo}?" has a modifier and stays general. Fixed text is
    // compared exactly, so under ignore_case it also stays general.
    if (parts->empty()) {
        out.shape_ = Shape::empty;
    } else if (parts->size() == 1) {
        const Part& part = parts->front();
        if (part.modifier == PartModifier::none && part.prefix.empty() && part.suffix.empty()) {
            if (part.type == PartType::full_wildcard) {
                out.shape_ = Shape::full_wildcard;
            } else if (part.type == PartType::fixed_text && !options.ignore_case) {
                out.shape_ = Shape::fixed;
                out.fixed_text_ = part.value;
            }
        }
    }
    // The simple shapes are matched directly, without building their expression.
    if (out.shape_ == Shape::general) {
        auto regexp = EcmaRegexp::compile(out.regexp_source_, options.ignore_case);
        if (!regexp)
            return regexp.error();
        out.regexp_ = std::move(*regexp);
    }
    return out;
}

namespace {

// "." does not match the line terminators: LF, CR, U+2028 and U+2029.
bool has_line_terminator(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos ||
           text.find("\xE2\x80\xA8") != std::string_view::npos ||
           text.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

std::optional<ComponentMatch> Component::match(std::string_view input) const {
    ComponentMatch out;
    out.input = std::string(input);
    switch (shape_) {
        case Shape::empty:
            if (!input.empty())
                return std::nullopt;
            return out;
        case Shape::fixed:
            if (input != fixed_text_)
                return std::nullopt;
            return out;
        // Rejects the inputs the expression's "." would reject. The single part's group name is
        // the only entry in group_names_.
        case Shape::full_wildcard:
            if (has_line_terminator(input))
                return std::nullopt;
            out.groups[group_names_.front()] = std::string(input);
            return out;
        case Shape::general:
            break;
    }
    auto groups = regexp_.exec(input);
    if (!groups)
        return std::nullopt;
    // Group values are paired with names by position, and the loop stops at the shorter of the two
    // lists.
    for (std::size_t i = 0; i < group_names_.size() && i < groups->size(); ++i) {
        out.groups[group_names_[i]] = (*groups)[i];
    }
    return out;
}

// Returns true for a protocol pattern such as "http{s}?", which matches "http"; it returns false
// only when none of the six names match.
bool Component::matches_special_scheme() const {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (match(scheme))
            return true;
    }
    return false;
}

}  // namespace platform::url_pattern
