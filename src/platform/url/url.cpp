// The URL record's API: parsing, serializing, the origin, and the getters and setters.
#include "platform/url/url.h"

#include <string>

#include "platform/url/percent_encoding.h"
#include "platform/url/url_parser.h"
#include "platform/url/url_text.h"

namespace platform {

namespace {

using url_detail::ParserState;

// A username or a password alone counts, so a record with only a password serializes as ":secret@"
// after the empty username.
bool includes_credentials(const Url& url) {
    return !url.username.empty() || !url.password.empty();
}

// A URL cannot have a username, password or port when it has no host, an empty host, or is a
// file URL.
bool cannot_have_username_password_or_port(const Url& url) {
    return !url.host || url.host->empty() || url.scheme == "file";
}

// A non-opaque path is written as "/" before each segment, so {"a", ""} gives "/a/" and an empty
// path gives "". An opaque path is written as its one segment with no leading slash.
void append_path(const Url& url, std::string& out) {
    if (url.opaque_path) {
        // A record built by hand may have opaque_path set with no segments; calling front() on an
        // empty vector would be undefined.
        if (!url.path.empty()) {
            out += url.path.front();
        }
        return;
    }
    for (const std::string& segment : url.path) {
        out.push_back('/');
        out += segment;
    }
}

}  // namespace

// Parsing goes into a fresh default record, so fields the parser never sets keep their defaults.
// On failure the partly filled record is dropped and only the error comes back.
Result<Url> parse_url(std::string_view input, const Url* base) {
    Url url;
    auto parsed = url_detail::basic_url_parse(input, base, url);
    if (!parsed) {
        return parsed.error();
    }
    return url;
}

std::string serialize_url(const Url& url, bool exclude_fragment) {
    std::string output;
    // The size is only a hint: the known fields plus 32 bytes of slack for separators, the port
    // and a short path. The string still grows past it.
    output.reserve(url.scheme.size() + url.username.size() + url.password.size() +
                   (url.host ? url.host->size() : 0) + 32);
    output += url.scheme;
    output.push_back(':');
    if (url.host) {
        output += "//";
        if (includes_credentials(url)) {
            output += url.username;
            // With an empty password the ":" is left out, so username "u" alone gives "u@".
            if (!url.password.empty()) {
                output.push_back(':');
                output += url.password;
            }
            output.push_back('@');
        }
        output += *url.host;
        if (url.port) {
            output.push_back(':');
            output += std::to_string(*url.port);
        }
    }
    // Without a host, a path starting with an empty segment would read back as an authority:
    // "/." keeps it a path.
    if (!url.host && !url.opaque_path && url.path.size() > 1 && url.path.front().empty()) {
        output += "/.";
    }
    append_path(url, output);
    if (url.query) {
        output.push_back('?');
        output += *url.query;
    }
    // An empty fragment that is present still writes "#". Only exclude_fragment drops it.
    if (!exclude_fragment && url.fragment) {
        output.push_back('#');
        output += *url.fragment;
    }
    return output;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

// An absent optional means no host, which is not the same as an empty host.
std::optional<std::string> url_host_text(const Url& url) {
    return url.host;
}

void clear_url_query(Url& url) {
    url.query.reset();
}

// The blob branch recurses only for an inner http or https URL, and that call takes the non-blob
// branch, so the recursion stops after one level.
std::string url_origin(const Url& url) {
    if (url.scheme == "blob") {
        // A blob URL's origin is that of the URL its path holds, when that is an http(s) URL.
        std::string path;
        append_path(url, path);
        auto path_url = parse_url(path);
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https")) {
            return url_origin(*path_url);
        }
        return "null";
    }
    if (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss" ||
        url.scheme == "ftp") {
        std::string origin = url.scheme;
        origin += "://";
        origin += url.host.value_or(std::string{});
        // The parser already drops a port equal to the scheme's default. A parsed https URL on 443
        // therefore gives no ":443" here.
        if (url.port) {
            origin.push_back(':');
            origin += std::to_string(*url.port);
        }
        return origin;
    }
    // file URLs and every other scheme have an opaque origin.
    return "null";
}

std::string url_href(const Url& url) {
    return serialize_url(url);
}

std::string url_protocol(const Url& url) {
    return url.scheme + ":";
}

std::string url_username(const Url& url) {
    return url.username;
}

std::string url_password(const Url& url) {
    return url.password;
}

// With no host the result is "" even when a port is set.
std::string url_host(const Url& url) {
    if (!url.host) {
        return {};
    }
    if (!url.port) {
        return *url.host;
    }
    return *url.host + ":" + std::to_string(*url.port);
}

std::string url_hostname(const Url& url) {
    return url.host.value_or(std::string{});
}

std::string url_port(const Url& url) {
    return url.port ? std::to_string(*url.port) : std::string{};
}

std::string url_pathname(const Url& url) {
    std::string path;
    append_path(url, path);
    return path;
}

std::string url_search(const Url& url) {
    // An absent query and an empty one both give "", although serialize_url writes "?" for the
    // empty one.
    if (!url.query || url.query->empty()) {
        return {};
    }
    return "?" + *url.query;
}

std::string url_hash(const Url& url) {
    if (!url.fragment || url.fragment->empty()) {
        return {};
    }
    return "#" + *url.fragment;
}

// The ":" that is added ends the scheme state, which stops at the first ":". So "ftp:junk" sets
// the scheme "ftp" and ignores the rest. A refused change or a parse error leaves the scheme as it
// was.
void set_url_protocol(Url& url, std::string_view value) {
    std::string input(value);
    input.push_back(':');
    (void)url_detail::basic_url_parse(input, nullptr, url, ParserState::scheme_start);
}

void set_url_username(Url& url, std::string_view value) {
    if (cannot_have_username_password_or_port(url)) {
        return;
    }
    // The username is cleared first because append_percent_encoded appends. `storage` holds the
    // replacement-character copy when `value` is not valid UTF-8.
    std::string storage;
    url.username.clear();
    url_detail::append_percent_encoded(url_detail::as_valid_utf8(value, storage),
                                       url_detail::PercentEncodeSet::userinfo, url.username);
}

void set_url_password(Url& url, std::string_view value) {
    if (cannot_have_username_password_or_port(url)) {
        return;
    }
    std::string storage;
    url.password.clear();
    url_detail::append_percent_encoded(url_detail::as_valid_utf8(value, storage),
                                       url_detail::PercentEncodeSet::userinfo, url.password);
}

void set_url_host(Url& url, std::string_view value) {
    if (url.opaque_path) {
        return;
    }
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::host);
}

void set_url_hostname(Url& url, std::string_view value) {
    if (url.opaque_path) {
        return;
    }
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::hostname);
}

void set_url_port(Url& url, std::string_view value) {
    if (cannot_have_username_password_or_port(url)) {
        return;
    }
    // For any other value, the port state with an override keeps the leading digits and stops.
    // "8080abc" sets 8080, and "443" on https removes the port. "abc" fails and leaves the record
    // unchanged.
    if (value.empty()) {
        url.port.reset();
        return;
    }
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::port);
}

void set_url_pathname(Url& url, std::string_view value) {
    if (url.opaque_path) {
        return;
    }
    // The path is cleared because the path state appends segments.
    url.path.clear();
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::path_start);
}

void set_url_search(Url& url, std::string_view value) {
    if (value.empty()) {
        url.query.reset();
        return;
    }
    if (value.front() == '?') {
        value.remove_prefix(1);
    }
    // The query is emptied before the parse because the query state appends to it. A value of "?"
    // leaves an empty query that is present.
    url.query.emplace();
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::query);
}

void set_url_hash(Url& url, std::string_view value) {
    if (value.empty()) {
        url.fragment.reset();
        return;
    }
    if (value.front() == '#') {
        value.remove_prefix(1);
    }
    // As with the query, the fragment state appends, so the fragment is emptied first. A value of
    // "#" leaves an empty fragment that is present.
    url.fragment.emplace();
    (void)url_detail::basic_url_parse(value, nullptr, url, ParserState::fragment);
}

}  // namespace platform
