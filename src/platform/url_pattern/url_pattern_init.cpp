/*
 * Builds a processed init dictionary in two passes. First, if there is a base URL, each member the
 * init leaves out can be inherited from it, but only when the init also leaves out the members
 * that come before it; later members need more of the earlier ones to be absent, and credentials
 * are inherited only in url mode. Second, each member the init gives loses its ':', '?' or '#'
 * delimiter. It is then kept as pattern text in pattern mode, or canonicalized in url mode, where
 * any failure ends processing with that error. A relative pathname is first joined to the base
 * path's directory.
 */
#include "platform/url_pattern/url_pattern_init.h"

#include "platform/url/url.h"
#include "platform/url_pattern/url_pattern_canonicalize.h"
#include "platform/url_pattern/url_pattern_parts.h"

namespace platform::url_pattern {

namespace {

// In pattern mode, inherited text is escaped so it matches only itself; a base query "a+b" becomes
// the pattern "a\+b". In url mode the text is used as is.
std::string base_string(std::string_view value, InitType type) {
    if (type != InitType::pattern)
        return std::string(value);
    return escape_pattern_string(value);
}

// A pathname starting with "/" is absolute in both modes; in pattern mode, "\/" and "{/" also
// count, since both start with a literal slash.
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::url)
        return false;
    if (input.size() < 2)
        return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_prefix(std::string_view value, char c) {
    if (!value.empty() && value.front() == c)
        value.remove_prefix(1);
    return std::string(value);
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
    UrlPatternInit result;
    // Url mode starts all eight members as "" so every member is always present; pattern mode
    // leaves them absent so the compiler can fill them with "*".
    if (type == InitType::url) {
        result.protocol = result.username = result.password = result.hostname = "";
        result.port = result.pathname = result.search = result.hash = "";
    }
    std::optional<Url> base;
    if (init.base_url) {
        auto parsed = parse_url(*init.base_url);
        if (!parsed)
            return Error{"invalid base URL \"" + *init.base_url + "\": " + parsed.error().text};
        base = std::move(*parsed);
        const bool has_protocol = init.protocol.has_value();
        const bool has_hostname = init.hostname.has_value();
        const bool has_port = init.port.has_value();
        const bool has_pathname = init.pathname.has_value();
        const bool has_search = init.search.has_value();
        if (!has_protocol)
            result.protocol = base_string(base->scheme, type);
        // Credentials come from the base only for inputs to match, never for patterns.
        if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !init.username) {
            result.username = base_string(base->username, type);
        }
        if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !init.username &&
            !init.password) {
            result.password = base_string(base->password, type);
        }
        if (!has_protocol && !has_hostname)
            result.hostname = base_string(base->host.value_or(""), type);
        if (!has_protocol && !has_hostname && !has_port) {
            // The port is a decimal number, so it is not passed through base_string.
            result.port = base->port ? std::to_string(*base->port) : std::string();
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
            result.pathname = base_string(url_pathname(*base), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
            result.search = base_string(base->query.value_or(""), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
            result.hash = base_string(base->fragment.value_or(""), type);
        }
    }
    const bool pattern = type == InitType::pattern;
    if (init.protocol) {
        std::string stripped = *init.protocol;
        // "https:" becomes "https"; only one trailing colon is removed.
        if (!stripped.empty() && stripped.back() == ':')
            stripped.pop_back();
        if (pattern) {
            result.protocol = stripped;
        } else {
            auto canonical = canonicalize_protocol(stripped);
            if (!canonical)
                return canonical.error();
            result.protocol = std::move(*canonical);
        }
    }
    if (init.username) {
        if (pattern) {
            result.username = init.username;
        } else {
            auto canonical = canonicalize_username(*init.username);
            if (!canonical)
                return canonical.error();
            result.username = std::move(*canonical);
        }
    }
    if (init.password) {
        if (pattern) {
            result.password = init.password;
        } else {
            auto canonical = canonicalize_password(*init.password);
            if (!canonical)
                return canonical.error();
            result.password = std::move(*canonical);
        }
    }
    if (init.hostname) {
        if (pattern) {
            result.hostname = init.hostname;
        } else {
            auto canonical = canonicalize_hostname(*init.hostname);
            if (!canonical)
                return canonical.error();
            result.hostname = std::move(*canonical);
        }
    }
    if (init.port) {
        if (pattern) {
            result.port = init.port;
        } else {
            // The protocol set above is passed along so that its default port canonicalizes to "";
            // this is why the port is handled after the protocol.
            auto canonical = canonicalize_port(*init.port, result.protocol);
            if (!canonical)
                return canonical.error();
            result.port = std::move(*canonical);
        }
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname keeps the base path up to and including its last slash, so base path
        // "/a/b" with pathname "c" gives "/a/c". Nothing is joined when the base has an opaque
        // path or its path has no slash. In pattern mode the base path is escaped first.
        if (base && !base->opaque_path && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = base_string(url_pathname(*base), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos)
                pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (pattern) {
            result.pathname = std::move(pathname);
        } else {
            const std::string protocol = result.protocol.value_or("");
            // An empty or special protocol uses the regular pathname canonicalizer; any other
            // protocol uses the opaque one.
            auto canonical = protocol.empty() || is_special_scheme(protocol)
                                 ? canonicalize_pathname(pathname)
                                 : canonicalize_opaque_pathname(pathname);
            if (!canonical)
                return canonical.error();
            result.pathname = std::move(*canonical);
        }
    }
    if (init.search) {
        std::string stripped = strip_prefix(*init.search, '?');
        if (pattern) {
            result.search = std::move(stripped);
        } else {
            auto canonical = canonicalize_search(stripped);
            if (!canonical)
                return canonical.error();
            result.search = std::move(*canonical);
        }
    }
    if (init.hash) {
        std::string stripped = strip_prefix(*init.hash, '#');
        if (pattern) {
            result.hash = std::move(stripped);
        } else {
            auto canonical = canonicalize_hash(stripped);
            if (!canonical)
                return canonical.error();
            result.hash = std::move(*canonical);
        }
    }
    return result;
}

// A pattern shorter than two characters is never IPv6; "[::1]" and patterns starting with "{[" or
// "\[" are.
bool hostname_pattern_is_ipv6(std::string_view pattern) {
    if (pattern.size() < 2)
        return false;
    if (pattern[0] == '[')
        return true;
    return (pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[';
}

}  // namespace platform::url_pattern
