/*
 * Canonicalizes each component of a URL pattern by applying the URL parser's rules for that
 * component, returning the canonical text or an error naming the component and the offending
 * value. Username, password and pathname go through a setter on a fixed parsed URL and are read
 * back, and the protocol is parsed as the scheme of a whole URL. Hostname, port, opaque path,
 * search and hash repeat the parser's per-state rules locally over the value with tabs and
 * newlines removed. Every function maps empty input to an empty string.
 */
#include "platform/url/url_pattern_canonicalize.h"

#include "platform/url/url.h"
#include "platform/url/url_text.h"

namespace platform::url_pattern {

namespace {

// The URL parser drops every tab and newline of its input.
std::string without_tabs_and_newlines(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

bool in_c0_control_set(char32_t c) {
    // Everything below space or above "~" counts, so DEL and every non-ASCII code point are
    // encoded too.
    return c < 0x20 || c > 0x7E;
}
bool in_fragment_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
}
bool in_query_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
}

// Encodes the code point's UTF-8 bytes one by one when it is in the set, e.g. U+00E9 gives bytes
// C3 A9 and so "%C3%A9"; otherwise the raw bytes are appended.
void percent_encode(std::string& out, char32_t c, bool (*in_set)(char32_t)) {
    std::string bytes;
    url_detail::append_utf8(bytes, c);
    if (!in_set(c)) {
        out += bytes;
        return;
    }
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
}

std::string percent_encode_all(std::string_view value, bool (*in_set)(char32_t)) {
    std::string out;
    // Tabs and newlines are removed before decoding, so they are dropped rather than
    // percent-encoded.
    for (char32_t c : url_detail::decode_utf8(without_tabs_and_newlines(value)))
        percent_encode(out, c, in_set);
    return out;
}

Result<Url> dummy_url() {
    return parse_url("https://dummy.invalid/");
}

Error invalid(std::string_view component, std::string_view value) {
    return Error{"invalid " + std::string(component) + " \"" + std::string(value) + "\" in a URL pattern"};
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty())
        return std::string();
    // The suffix makes the value the scheme of a complete URL, so the parser both validates it and
    // supplies the stored scheme text.
    auto url = parse_url(std::string(value) + "://dummy.invalid/");
    if (!url)
        return invalid("scheme", value);
    return url->scheme;
}

Result<std::string> canonicalize_username(std::string_view value) {
    if (value.empty())
        return std::string();
    auto url = dummy_url();
    if (!url)
        return url.error();
    // The setter's outcome is not checked; the username is read back from whatever state the URL
    // is left in.
    set_url_username(*url, value);
    return url->username;
}

Result<std::string> canonicalize_password(std::string_view value) {
    if (value.empty())
        return std::string();
    auto url = dummy_url();
    if (!url)
        return url.error();
    set_url_password(*url, value);
    return url->password;
}

// The URL parser's host state for a special URL, with the hostname as the state
// override: the host ends at "/", "?", "#" or "\", and a ":" outside brackets fails.
Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty())
        return std::string();
    const std::string input = without_tabs_and_newlines(value);
    std::string buffer;
    bool inside_brackets = false;
    for (char c : input) {
        // The ":" test runs before the terminator test, but a terminator earlier in the string
        // ends the loop first, so "a/b:c" yields host "a" rather than failing.
        if (c == ':' && !inside_brackets)
            return invalid("hostname", value);
        if (c == '/' || c == '?' || c == '#' || c == '\\')
            break;
        if (c == '[')
            inside_brackets = true;
        if (c == ']')
            inside_brackets = false;
        buffer.push_back(c);
    }
    // Input that starts with a terminator, such as "/x", leaves nothing to parse.
    if (buffer.empty())
        return invalid("hostname", value);
    auto host = parse_host(buffer);
    if (!host)
        return invalid("hostname", value);
    return std::move(*host);
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':')
            return invalid("IPv6 hostname", value);
        // Only A to F can reach here as uppercase letters, so "[::ABCD]" becomes "[::abcd]".
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The URL parser's port state with a state override: the leading digits are the port
// and whatever follows them is ignored; no digits at all fail.
Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
    if (value.empty())
        return std::string();
    const std::string input = without_tabs_and_newlines(value);
    unsigned long port = 0;
    std::size_t digits = 0;
    while (digits < input.size() && input[digits] >= '0' && input[digits] <= '9') {
        port = port * 10 + static_cast<unsigned long>(input[digits] - '0');
        // Checking after every digit keeps the value bounded, so "65536" fails on its last digit
        // and long digit runs cannot overflow.
        if (port > 65535)
            return invalid("port", value);
        ++digits;
    }
    if (digits == 0)
        return invalid("port", value);
    // When the port equals the scheme's default port, the canonical form omits it.
    if (protocol) {
        const auto default_port = default_port_for_scheme(*protocol);
        if (default_port && *default_port == port)
            return std::string();
    }
    return std::to_string(port);
}

// A path with its dot segments resolved and percent-encoded as the URL parser does;
// a relative path keeps its relative form.
Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    const bool leading_slash = value.front() == '/';
    // A relative value gets the "/-" prefix so the setter treats it as an absolute path; e.g. "foo
    // bar" becomes "/-foo%20bar" and then "foo%20bar" after the prefix is cut.
    std::string modified = leading_slash ? "" : "/-";
    modified += value;
    auto url = dummy_url();
    if (!url)
        return url.error();
    set_url_pathname(*url, modified);
    std::string result = url_pathname(*url);
    if (!leading_slash)
        result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

// An opaque path (as in "data:" or "mailto:" URLs): only controls and non-ASCII are
// percent-encoded; a "?" or "#" would end the path, and a space before them is encoded.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    const std::u32string input = url_detail::decode_utf8(without_tabs_and_newlines(value));
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char32_t c = input[i];
        if (c == U'?' || c == U'#')
            break;
        // Only a space directly before "?" or "#" is encoded, e.g. "a ?b" gives "a%20"; other
        // spaces stay raw because the control set excludes space.
        if (c == U' ' && i + 1 < input.size() && (input[i + 1] == U'?' || input[i + 1] == U'#')) {
            out += "%20";
            continue;
        }
        percent_encode(out, c, in_c0_control_set);
    }
    return out;
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty())
        return std::string();
    // The query set encodes "#" so it cannot start a fragment, e.g. "a#b" gives "a%23b".
    return percent_encode_all(value, in_query_set);
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty())
        return std::string();
    // Unlike the query set, the fragment set encodes "`" and leaves "#" raw.
    return percent_encode_all(value, in_fragment_set);
}

}  // namespace platform::url_pattern
