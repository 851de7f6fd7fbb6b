/*
 * Compiles a URL pattern, from a constructor string or an init dictionary, into eight Component
 * objects held by one shared, immutable UrlPattern, and matches inputs against it. Compilation
 * runs process_init in pattern mode, fills absent members with "*" and drops a special scheme's
 * default port. It then compiles the five authority components before the pathname, search and
 * hash, because the pathname's encoder and options depend on whether the compiled protocol matches
 * a special scheme. Matching turns a URL, or a url-mode init, into eight strings in UrlComponent
 * order, and every component must match. An empty CompiledUrlPattern gives an empty string, false
 * or no match.
 */
#include "platform/url_pattern/url_pattern.h"

#include "platform/url_pattern/url_pattern_canonicalize.h"
#include "platform/url_pattern/url_pattern_impl.h"
#include "platform/url_pattern/url_pattern_init.h"

namespace platform {

using namespace url_pattern;

namespace {

// Index of a component in the eight-slot arrays; the arrays follow UrlComponent's order, so
// protocol is slot 0 and hash is slot 7.
std::size_t slot(UrlComponent c) {
    return static_cast<std::size_t>(c);
}

Result<CompiledUrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options) {
    auto processed = process_init(init, InitType::pattern);
    if (!processed)
        return processed.error();
    UrlPatternInit& p = *processed;
    // Any member still absent after processing becomes "*", so a pattern that gives only a
    // pathname accepts every value of the other seven components.
    for (auto* member :
         {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
        if (!member->has_value())
            *member = "*";
    }
    // A port pattern that equals the special scheme's default port, compared as text, becomes the
    // empty pattern; if default_port_for_scheme gives 443 for "https", then protocol "https" with
    // port "443" compiles its port as "".
    if (is_special_scheme(*p.protocol)) {
        const auto default_port = default_port_for_scheme(*p.protocol);
        if (default_port && *p.port == std::to_string(*default_port))
            p.port = "";
    }

    std::array<Component, 8> components;
    struct Step {
        UrlComponent which;
        const std::string& input;
        EncodingCallback encode;
        PatternOptions options;
    };
    // Only the search, the hash and a non-special pathname use these options; the authority steps
    // take default_options() or hostname_options() and do not receive ignore_case.
    PatternOptions compile_options = default_options();
    compile_options.ignore_case = options.ignore_case;

    // The hostname encoder is chosen from the pattern text. The port lambda calls
    // canonicalize_port with one argument and no protocol, so the default-port rule is not applied
    // while encoding; it was applied to the text above.
    const std::vector<Step> authority = {
        {UrlComponent::protocol, *p.protocol, canonicalize_protocol, default_options()},
        {UrlComponent::username, *p.username, canonicalize_username, default_options()},
        {UrlComponent::password, *p.password, canonicalize_password, default_options()},
        {UrlComponent::hostname, *p.hostname,
         hostname_pattern_is_ipv6(*p.hostname) ? EncodingCallback(canonicalize_ipv6_hostname)
                                               : EncodingCallback(canonicalize_hostname),
         hostname_options()},
        {UrlComponent::port, *p.port, [](std::string_view v) { return canonicalize_port(v); },
         default_options()},
    };
    for (const Step& step : authority) {
        auto component = Component::compile(step.input, step.encode, step.options);
        if (!component)
            return Error{"invalid URL pattern: " + component.error().text};
        components[slot(step.which)] = std::move(*component);
    }

    // The pathname counts as special when the compiled protocol matches any special scheme name.
    // For "*" or "http{s}?" this is true, so the pathname uses pathname_options() and the regular
    // encoder; "foo" is not special, so it uses compile_options and the opaque encoder.
    const bool special = components[slot(UrlComponent::protocol)].matches_special_scheme();
    PatternOptions path_options = special ? pathname_options() : compile_options;
    // This is needed because pathname_options() sets ignore_case to false.
    path_options.ignore_case = options.ignore_case;
    const std::vector<Step> rest = {
        {UrlComponent::pathname, *p.pathname,
         special ? EncodingCallback(canonicalize_pathname) : EncodingCallback(canonicalize_opaque_pathname),
         path_options},
        {UrlComponent::search, *p.search, canonicalize_search, compile_options},
        {UrlComponent::hash, *p.hash, canonicalize_hash, compile_options},
    };
    for (const Step& step : rest) {
        auto component = Component::compile(step.input, step.encode, step.options);
        if (!component)
            return Error{"invalid URL pattern: " + component.error().text};
        components[slot(step.which)] = std::move(*component);
    }
    // The compiled pattern is const and held by shared_ptr, so copies of CompiledUrlPattern share
    // one set of components.
    return CompiledUrlPattern{std::make_shared<const UrlPattern>(std::move(components))};
}

// Converts a parsed URL into the eight component strings in UrlComponent order; an absent host,
// port, query or fragment becomes "".
std::array<std::string, 8> url_values(const Url& url) {
    return {url.scheme,
            url.username,
            url.password,
            url.host.value_or(""),
            url.port ? std::to_string(*url.port) : std::string(),
            url_pathname(url),
            url.query.value_or(""),
            url.fragment.value_or("")};
}

}  // namespace

// All eight components must match. The first failure gives no result; on success, each component's
// input and groups are moved into its slot.
std::optional<UrlPatternResult> UrlPattern::match(const std::array<std::string, 8>& values) const {
    UrlPatternResult result;
    for (std::size_t i = 0; i < 8; ++i) {
        auto m = components_[i].match(values[i]);
        if (!m)
            return std::nullopt;
        result.components[i].input = std::move(m->input);
        result.components[i].groups = std::move(m->groups);
    }
    return result;
}

Result<CompiledUrlPattern> compile_url_pattern(std::string_view constructor_string,
                                               std::optional<std::string_view> base_url,
                                               UrlPatternOptions options) {
    auto init = parse_constructor_string(constructor_string);
    if (!init)
        return Error{"invalid URL pattern: " + init.error().text};
    // Without a base URL, the constructor string must name a scheme; "/books/:id" on its own is
    // rejected here.
    if (!base_url && !init->protocol) {
        return Error{"invalid URL pattern \"" + std::string(constructor_string) +
                     "\": a pattern without a scheme needs a base URL"};
    }
    // The base is passed as init.base_url so that process_init inherits the members the string
    // leaves out.
    if (base_url)
        init->base_url = std::string(*base_url);
    return create(*init, options);
}

Result<CompiledUrlPattern> compile_url_pattern(const UrlPatternInit& init, UrlPatternOptions options) {
    return create(init, options);
}

std::string url_pattern_component(const CompiledUrlPattern& pattern, UrlComponent component) {
    if (!pattern.pattern)
        return std::string();
    return pattern.pattern->component(component).pattern_string();
}

bool url_pattern_has_regexp_groups(const CompiledUrlPattern& pattern) {
    return pattern.pattern && pattern.pattern->has_regexp_groups();
}

std::optional<UrlPatternResult> url_pattern_exec(const CompiledUrlPattern& pattern, std::string_view input,
                                                 std::optional<std::string_view> base_url) {
    if (!pattern.pattern)
        return std::nullopt;
    // A base URL that fails to parse gives no match, the same as an input that fails to parse.
    std::optional<Url> base;
    if (base_url) {
        auto parsed = parse_url(*base_url);
        if (!parsed)
            return std::nullopt;
        base = std::move(*parsed);
    }
    auto url = parse_url(input, base ? &*base : nullptr);
    if (!url)
        return std::nullopt;
    return pattern.pattern->match(url_values(*url));
}

std::optional<UrlPatternResult> url_pattern_exec(const CompiledUrlPattern& pattern,
                                                 const UrlPatternInit& input) {
    if (!pattern.pattern)
        return std::nullopt;
    // Url mode starts every member as "" and canonicalizes the given ones, so all eight members
    // can be dereferenced below; a canonicalization failure gives no match.
    auto processed = process_init(input, InitType::url);
    if (!processed)
        return std::nullopt;
    const UrlPatternInit& p = *processed;
    return pattern.pattern->match(
        {*p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname, *p.search, *p.hash});
}

bool url_pattern_test(const CompiledUrlPattern& pattern, const Url& url) {
    // An empty CompiledUrlPattern tests false.
    return pattern.pattern && pattern.pattern->match(url_values(url)).has_value();
}

}  // namespace platform
