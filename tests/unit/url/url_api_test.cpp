// The URL record's API beyond the shared test data: what the program relies on, the setters,
// and the host parser on its own.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/url/url.h"

namespace {

using platform::parse_url;
using platform::Url;

Url parsed(std::string_view input) {
    auto url = parse_url(input);
    EXPECT_TRUE(url.ok()) << std::string(input) << ": " << url.error().text;
    return url.ok() ? *url : Url{};
}

struct PortCase {
    const char* input;
    std::optional<std::uint16_t> port;
    const char* href;
};

std::ostream& operator<<(std::ostream& out, const PortCase& c) {
    return out << c.input;
}

class DefaultPort : public testing::TestWithParam<PortCase> {};

TEST_P(DefaultPort, IsDroppedWhenWrittenOut) {
    const Url url = parsed(GetParam().input);
    EXPECT_EQ(url.port, GetParam().port);
    EXPECT_EQ(platform::url_href(url), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DefaultPort,
                         testing::Values(PortCase{"https://x:443/", std::nullopt, "https://x/"},
                                         PortCase{"http://x:80/", std::nullopt, "http://x/"},
                                         PortCase{"http://x:0080/", std::nullopt, "http://x/"},
                                         PortCase{"ws://x:80/", std::nullopt, "ws://x/"},
                                         PortCase{"wss://x:443/", std::nullopt, "wss://x/"},
                                         PortCase{"ftp://x:21/", std::nullopt, "ftp://x/"},
                                         PortCase{"https://x:80/", 80, "https://x:80/"},
                                         PortCase{"https://x:65535/", 65535, "https://x:65535/"},
                                         PortCase{"sc://x:80/", 80, "sc://x:80/"}));

TEST(ParseUrl, LowersSchemeAndSpecialHostOnly) {
    const Url url = parsed("HTTPS://EXAMPLE.COM/Path?Q#F");
    EXPECT_EQ(url.scheme, "https");
    EXPECT_EQ(url.host, "example.com");
    EXPECT_EQ(platform::url_pathname(url), "/Path");
    EXPECT_EQ(url.query, "Q");
    EXPECT_EQ(url.fragment, "F");
    // The host of a non-special URL is opaque and keeps its case.
    EXPECT_EQ(parsed("SC://EXAMPLE/").host, "EXAMPLE");
}

TEST(ParseUrl, KeepsUserNameAndPassword) {
    const Url url = parsed("https://user:secret@example.com/");
    EXPECT_EQ(url.username, "user");
    EXPECT_EQ(url.password, "secret");
    EXPECT_EQ(platform::url_href(url), "https://user:secret@example.com/");
    // Up to the last "@" is credentials; the first ":" splits them.
    const Url encoded = parsed("https://us er:p@ss:w@h/");
    EXPECT_EQ(encoded.username, "us%20er");
    EXPECT_EQ(encoded.password, "p%40ss%3Aw");
    EXPECT_EQ(encoded.host, "h");
}

TEST(ParseUrl, RefusesPortOutOfRangeAndMissingHost) {
    EXPECT_FALSE(parse_url("https://x:65536/").ok());
    EXPECT_FALSE(parse_url("https://user@/").ok());
    EXPECT_FALSE(parse_url("https:///").ok() && parse_url("https:///")->host->empty());
    EXPECT_FALSE(parse_url("relative/path").ok());
}

TEST(ParseUrl, DataUrlHasOpaquePath) {
    const char* input = "data:text/html;charset=utf-8,%3Ch1%3EOl%C3%A1%3C/h1%3E";
    const Url url = parsed(input);
    EXPECT_EQ(url.scheme, "data");
    EXPECT_TRUE(url.opaque_path);
    ASSERT_EQ(url.path.size(), 1u);
    EXPECT_EQ(url.path[0], "text/html;charset=utf-8,%3Ch1%3EOl%C3%A1%3C/h1%3E");
    EXPECT_FALSE(url.host.has_value());
    EXPECT_EQ(platform::url_href(url), input);
    EXPECT_EQ(platform::url_origin(url), "null");
}

struct ClearQueryCase {
    const char* input;
    const char* href_after;
};

std::ostream& operator<<(std::ostream& out, const ClearQueryCase& c) {
    return out << c.input;
}

class ClearQuery : public testing::TestWithParam<ClearQueryCase> {};

TEST_P(ClearQuery, KeepsTheFragment) {
    Url url = parsed(GetParam().input);
    const auto fragment = url.fragment;
    platform::clear_url_query(url);
    EXPECT_FALSE(url.query.has_value());
    EXPECT_EQ(url.fragment, fragment);
    EXPECT_EQ(platform::url_href(url), GetParam().href_after);
    EXPECT_EQ(platform::url_search(url), "");
    // What is left is a URL of its own.
    EXPECT_EQ(parsed(platform::url_href(url)), url);
}

INSTANTIATE_TEST_SUITE_P(Urls, ClearQuery,
                         testing::Values(ClearQueryCase{"https://x/p?q=1#frag", "https://x/p#frag"},
                                         ClearQueryCase{"https://x/p?q=1", "https://x/p"},
                                         ClearQueryCase{"https://x/p?#", "https://x/p#"},
                                         // The space just before "?" was written as "%20", so no
                                         // trailing space is left to strip.
                                         ClearQueryCase{"data:a  ?q#f", "data:a %20#f"}));

struct BytesCase {
    const char* input;
    const char* href;
};

std::ostream& operator<<(std::ostream& out, const BytesCase& c) {
    return out << testing::PrintToString(c.input);
}

class IllFormedUtf8 : public testing::TestWithParam<BytesCase> {};

TEST_P(IllFormedUtf8, IsReadWithReplacementCharacters) {
    EXPECT_EQ(platform::url_href(parsed(GetParam().input)), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, IllFormedUtf8,
    testing::Values(BytesCase{"https://x/\xFF", "https://x/%EF%BF%BD"},
                    // A truncated sequence is one replacement character.
                    BytesCase{"https://x/\xE2\x82", "https://x/%EF%BF%BD"},
                    BytesCase{"https://x/\xE2\x82?", "https://x/%EF%BF%BD?"},
                    // A surrogate's encoding is three, as the UTF-8 decoder reads it.
                    BytesCase{"https://x/\xED\xA0\x80", "https://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                    BytesCase{"https://x/?\xC3(#\xC3\xA9", "https://x/?%EF%BF%BD(#%C3%A9"},
                    BytesCase{"sc:\xF0\x9F\x98", "sc:%EF%BF%BD"}));

TEST(IllFormedUtf8, InAHostIsAnError) {
    EXPECT_FALSE(parse_url("https://\xFF/").ok());
    EXPECT_FALSE(parse_url("https://%FF/").ok());
}

enum class Setter { protocol, username, password, host, hostname, port, pathname, search, hash };

struct SetterCase {
    const char* href;
    Setter setter;
    const char* value;
    const char* href_after;
};

void apply(Url& url, Setter setter, std::string_view value) {
    switch (setter) {
        case Setter::protocol:
            return platform::set_url_protocol(url, value);
        case Setter::username:
            return platform::set_url_username(url, value);
        case Setter::password:
            return platform::set_url_password(url, value);
        case Setter::host:
            return platform::set_url_host(url, value);
        case Setter::hostname:
            return platform::set_url_hostname(url, value);
        case Setter::port:
            return platform::set_url_port(url, value);
        case Setter::pathname:
            return platform::set_url_pathname(url, value);
        case Setter::search:
            return platform::set_url_search(url, value);
        case Setter::hash:
            return platform::set_url_hash(url, value);
    }
}

std::ostream& operator<<(std::ostream& out, const SetterCase& c) {
    return out << c.href << " setter " << static_cast<int>(c.setter) << " value "
               << testing::PrintToString(c.value);
}

class Setters : public testing::TestWithParam<SetterCase> {};

TEST_P(Setters, ChangeWhatTheStandardLets) {
    Url url = parsed(GetParam().href);
    apply(url, GetParam().setter, GetParam().value);
    EXPECT_EQ(platform::url_href(url), GetParam().href_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Setters,
    testing::Values(
        // protocol: a port that becomes the default is dropped; special and non-special do
        // not trade places; a file URL cannot get credentials.
        SetterCase{"http://x:443/", Setter::protocol, "https", "https://x/"},
        SetterCase{"https://x/", Setter::protocol, "WSS:junk", "wss://x/"},
        SetterCase{"http://x/", Setter::protocol, "sc", "http://x/"},
        SetterCase{"sc://x/", Setter::protocol, "https", "sc://x/"},
        SetterCase{"sc://x/", Setter::protocol, "other", "other://x/"},
        SetterCase{"http://u@x/", Setter::protocol, "file", "http://u@x/"},
        SetterCase{"http://x/", Setter::protocol, "ht tp", "http://x/"},
        // username and password are percent-encoded; file URLs and hostless URLs have none.
        SetterCase{"https://x/", Setter::username, "a b@c", "https://a%20b%40c@x/"},
        SetterCase{"https://u@x/", Setter::password, "p:w", "https://u:p%3Aw@x/"},
        SetterCase{"https://u:p@x/", Setter::password, "", "https://u@x/"},
        SetterCase{"file:///p", Setter::username, "u", "file:///p"},
        SetterCase{"sc:/p", Setter::password, "p", "sc:/p"},
        // host: the port after it too; a bad port leaves the new host; the rest is ignored.
        SetterCase{"https://x:8080/p", Setter::host, "example.com:99", "https://example.com:99/p"},
        SetterCase{"https://x:8080/p", Setter::host, "example.com:bad", "https://example.com:8080/p"},
        SetterCase{"https://x/", Setter::host, "EXAMPLE.com/path?q", "https://example.com/"},
        SetterCase{"https://x/p", Setter::host, "", "https://x/p"},
        SetterCase{"https://x/p", Setter::host, "a b", "https://x/p"},
        SetterCase{"sc://x/p", Setter::host, "", "sc:///p"},
        SetterCase{"sc://u@x/p", Setter::host, "", "sc://u@x/p"},
        SetterCase{"data:text", Setter::host, "x", "data:text"},
        SetterCase{"file://host/p", Setter::host, "localhost", "file:///p"},
        // hostname: no port.
        SetterCase{"https://x:8080/", Setter::hostname, "example.com", "https://example.com:8080/"},
        SetterCase{"https://x:8080/", Setter::hostname, "example.com:99", "https://x:8080/"},
        // port
        SetterCase{"https://x/", Setter::port, "8080", "https://x:8080/"},
        SetterCase{"https://x:8080/", Setter::port, "443", "https://x/"},
        SetterCase{"https://x:8080/", Setter::port, "", "https://x/"},
        SetterCase{"https://x/", Setter::port, "8080stuff", "https://x:8080/"},
        SetterCase{"https://x:8080/", Setter::port, "99999", "https://x:8080/"},
        SetterCase{"https://x:8080/", Setter::port, "abc", "https://x:8080/"},
        SetterCase{"file:///p", Setter::port, "80", "file:///p"},
        // pathname: dot segments resolve; "?" and "#" are part of the path.
        SetterCase{"https://x/a/b", Setter::pathname, "c/../d e", "https://x/d%20e"},
        SetterCase{"https://x/a", Setter::pathname, "?#", "https://x/%3F%23"},
        SetterCase{"sc:opaque", Setter::pathname, "/x", "sc:opaque"},
        SetterCase{"sc://h/a", Setter::pathname, "", "sc://h"},
        // search: one leading "?" dropped; "#" is part of the query; "'" encoded for special URLs.
        SetterCase{"https://x/p?a#f", Setter::search, "?b c", "https://x/p?b%20c#f"},
        SetterCase{"https://x/p?a#f", Setter::search, "", "https://x/p#f"},
        SetterCase{"https://x/p?a#f", Setter::search, "#", "https://x/p?%23#f"},
        SetterCase{"https://x/p", Setter::search, "'", "https://x/p?%27"},
        SetterCase{"sc://x/p", Setter::search, "'", "sc://x/p?'"},
        // hash
        SetterCase{"https://x/p#a", Setter::hash, "#b c", "https://x/p#b%20c"},
        SetterCase{"https://x/p#a", Setter::hash, "", "https://x/p"},
        SetterCase{"https://x/p", Setter::hash, "#", "https://x/p#"}));

struct HostCase {
    const char* input;
    bool not_special;
    std::optional<std::string> host;  // nothing: the parser refuses the input
};

std::ostream& operator<<(std::ostream& out, const HostCase& c) {
    return out << testing::PrintToString(c.input) << (c.not_special ? " (opaque)" : "");
}

class HostParser : public testing::TestWithParam<HostCase> {};

TEST_P(HostParser, GivesTheSerializedHost) {
    auto host = platform::parse_host(GetParam().input, GetParam().not_special);
    if (GetParam().host) {
        ASSERT_TRUE(host.ok()) << host.error().text;
        EXPECT_EQ(*host, *GetParam().host);
    } else {
        EXPECT_FALSE(host.ok()) << "gave " << *host;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HostParser,
    testing::Values(
        // IPv4 parts in hex, octal and decimal; the last part fills what the others leave.
        HostCase{"0x7f.1", false, "127.0.0.1"}, HostCase{"0300.0250.0.1", false, "192.168.0.1"},
        HostCase{"4294967295", false, "255.255.255.255"}, HostCase{"4294967296", false, std::nullopt},
        HostCase{"1.2.65535", false, "1.2.255.255"}, HostCase{"1.2.3.256", false, std::nullopt},
        HostCase{"1.2.3.4.5", false, std::nullopt}, HostCase{"1.2.3.4.", false, "1.2.3.4"},
        HostCase{"foo.09", false, std::nullopt}, HostCase{"foo.0x", false, std::nullopt},
        HostCase{"0x.0X", false, "0.0.0.0"}, HostCase{"09.foo", false, "09.foo"},
        // IPv6: the first longest run of zeros is compressed, a single zero is not.
        HostCase{"[0:0:0:0:0:0:0:1]", false, "[::1]"}, HostCase{"[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]"},
        HostCase{"[1:0:0:2:0:0:3:4]", false, "[1::2:0:0:3:4]"},
        HostCase{"[1:0:3:4:5:6:7:8]", false, "[1:0:3:4:5:6:7:8]"},
        HostCase{"[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]"},
        HostCase{"[::1.2.3]", false, std::nullopt}, HostCase{"[1::2::3]", false, std::nullopt},
        HostCase{"[::1", false, std::nullopt},
        // Domains are percent-decoded and lowered; opaque hosts are kept as written.
        HostCase{"ex%41mple.com", false, "example.com"}, HostCase{"EXAMPLE", true, "EXAMPLE"},
        HostCase{"a b", true, std::nullopt}, HostCase{"h\xC3\xA9", true, "h%C3%A9"},
        HostCase{"b\xC3\xBC"
                 "cher.de",
                 false, "xn--bcher-kva.de"},
        // "-zca" is no Punycode: its only delimiter comes first, so nothing consumes it. Beside
        // a Unicode label the domain is decoded and fails; all ASCII it is only lowered.
        HostCase{"\xC3\xBC.xn---zca", false, std::nullopt},
        HostCase{"\xC3\xBC.xn--zca", false, "xn--tda.xn--zca"}, HostCase{"A.XN---ZCA", false, "a.xn---zca"}));

}  // namespace
