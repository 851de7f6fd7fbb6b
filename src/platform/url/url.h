// A URL record and the URL Standard's basic URL parser, serializer and API accessors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// The URL Standard's URL record. `host` holds the serialized host: a domain in ASCII,
// an IPv4 address in dotted decimal, an IPv6 address in brackets, an opaque host, or
// the empty host; nothing when the URL has no host.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    // An opaque path is held as its single segment.
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const Url&) const = default;
};

// The basic URL parser, with an optional base URL. Any byte sequence gives a URL or an
// error; input that is not UTF-8 is read with replacement characters.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The URL serializer (the href).
std::string serialize_url(const Url& url, bool exclude_fragment = false);

bool is_special_scheme(std::string_view scheme);
// ftp 21, http 80, https 443, ws 80, wss 443; nothing for every other scheme.
std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme);

std::optional<std::string> url_host_text(const Url& url);
// Removes the query and its "?", leaving the fragment in place.
void clear_url_query(Url& url);
// The ASCII serialization of the URL's origin ("null" for an opaque origin).
std::string url_origin(const Url& url);

// The getters of the URL Standard's API.
std::string url_href(const Url& url);
std::string url_protocol(const Url& url);  // "https:"
std::string url_username(const Url& url);
std::string url_password(const Url& url);
std::string url_host(const Url& url);  // host and port
std::string url_hostname(const Url& url);
std::string url_port(const Url& url);
std::string url_pathname(const Url& url);
std::string url_search(const Url& url);  // "" or "?..."
std::string url_hash(const Url& url);    // "" or "#..."

// The setters of the URL Standard's API (the basic URL parser with a state override).
// Each leaves the URL unchanged where the standard says the setter does nothing.
void set_url_protocol(Url& url, std::string_view value);
void set_url_username(Url& url, std::string_view value);
void set_url_password(Url& url, std::string_view value);
void set_url_host(Url& url, std::string_view value);
void set_url_hostname(Url& url, std::string_view value);
void set_url_port(Url& url, std::string_view value);
void set_url_pathname(Url& url, std::string_view value);
void set_url_search(Url& url, std::string_view value);
void set_url_hash(Url& url, std::string_view value);

// The host parser on its own (with `not_special` the opaque-host parser), giving the
// serialized host.
Result<std::string> parse_host(std::string_view input, bool not_special = false);
// Domain to ASCII (UTS #46 as the URL Standard applies it), with be_strict false.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace platform
