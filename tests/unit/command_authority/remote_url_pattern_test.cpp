// The remote-origin patterns of the command grants: the four forms built on the remote
// origin admit every page of that origin and nothing of any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/remote_url_pattern.h"

namespace {

using platform::compile_remote_url_pattern;
using platform::parse_url;
using platform::remote_url_pattern_matches;

// Checks the remote-origin URL patterns. Each of four suffixes is appended to a sample origin, and
// the result must compile, keep its text, admit every listed URL of that origin and refuse URLs
// that differ in scheme, host or port. Further tests show that omitted path, query and fragment
// compile to "*" while the port stays empty. They also show that a path, query or fragment that is
// given still narrows the match, that text lacking a scheme and host or with bad syntax is
// refused, and that equality compares the text. Every listed URL must first parse with parse_url,
// so a refusal reflects the matcher and not the parser.
struct OriginCase {
    std::string origin;
    std::vector<std::string> admitted;
    std::vector<std::string> refused;
};

// Admitted URLs cover a bare host, paths, queries, fragments, the explicit default port, an
// upper-case host, percent-encoded and raw multi-byte paths, and a hex-form IPv4 host that parses
// to the same host. Refused URLs differ in scheme, in port, or in host by subdomain, suffix or
// parent. For the loopback origin, "localhost" and "[::1]" are refused because hosts are compared
// as parsed, not resolved.
std::vector<OriginCase> origin_cases() {
    return {
        {"https://velto.tarvo.example",
         {"https://velto.tarvo.example/", "https://velto.tarvo.example",
          "https://velto.tarvo.example/app/a/b/c.html", "https://velto.tarvo.example/?q=1&r=two",
          "https://velto.tarvo.example/#section", "https://velto.tarvo.example/deep/path?query=x#frag",
          "https://velto.tarvo.example:443/x", "https://VELTO.tarvo.example/upper-host",
          "https://velto.tarvo.example/caf%C3%A9/\xC3\xA9"},
         {"https://other.example/", "http://velto.tarvo.example/", "https://velto.tarvo.example:8443/",
          "https://sub.velto.tarvo.example/", "https://velto.tarvo.example.evil.example/",
          "wss://velto.tarvo.example/", "https://tarvo.example/"}},
        {"http://127.0.0.1:47231",
         {"http://127.0.0.1:47231/", "http://127.0.0.1:47231/index.html?x=1#y", "http://127.0.0.1:47231/a/b/",
          "http://0x7f.0.0.1:47231/"},
         {"http://127.0.0.1/", "http://127.0.0.1:47232/", "https://127.0.0.1:47231/",
          "http://127.0.0.2:47231/", "http://localhost:47231/", "http://[::1]:47231/"}},
    };
}

// The parameter is the suffix appended to each origin's text.
class RemoteUrlPatternForms : public testing::TestWithParam<std::string> {};

TEST_P(RemoteUrlPatternForms, AdmitTheWholeOriginOnly) {
    for (const OriginCase& c : origin_cases()) {
        const std::string text = c.origin + GetParam();
        auto pattern = compile_remote_url_pattern(text);
        ASSERT_TRUE(pattern) << text << ": " << pattern.error().text;
        EXPECT_EQ(pattern->text, text);
        for (const std::string& url_text : c.admitted) {
            auto url = parse_url(url_text);
            ASSERT_TRUE(url) << url_text;
            EXPECT_TRUE(remote_url_pattern_matches(*pattern, *url)) << text << " should admit " << url_text;
        }
        for (const std::string& url_text : c.refused) {
            auto url = parse_url(url_text);
            ASSERT_TRUE(url) << url_text;
            EXPECT_FALSE(remote_url_pattern_matches(*pattern, *url)) << text << " should refuse " << url_text;
        }
    }
}

// Test names may hold only letters, digits and underscores, so each suffix gets a readable name;
// the empty suffix becomes "origin".
INSTANTIATE_TEST_SUITE_P(Forms, RemoteUrlPatternForms, testing::Values("", "/", "/*", "/**"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             if (info.param.empty())
                                 return std::string("origin");
                             if (info.param == "/")
                                 return std::string("origin_slash");
                             if (info.param == "/*")
                                 return std::string("origin_star");
                             return std::string("origin_double_star");
                         });

// A lone "/" path counts as omitted, so both texts get "*" for pathname, search and hash. The port
// stays empty, which admits only the scheme's default port: ":443" passes while ":8443" is
// refused.
TEST(RemoteUrlPattern, OmittedPartsBecomeWildcards) {
    for (const char* text : {"https://x.example", "https://x.example/"}) {
        auto pattern = compile_remote_url_pattern(text);
        ASSERT_TRUE(pattern) << text;
        using platform::UrlComponent;
        EXPECT_EQ(url_pattern_component(pattern->compiled, UrlComponent::pathname), "*") << text;
        EXPECT_EQ(url_pattern_component(pattern->compiled, UrlComponent::search), "*") << text;
        EXPECT_EQ(url_pattern_component(pattern->compiled, UrlComponent::hash), "*") << text;
        EXPECT_EQ(url_pattern_component(pattern->compiled, UrlComponent::port), "") << text;
    }
}

// What a pattern does say is kept: a path, a query or a fragment restricts the pages.
TEST(RemoteUrlPattern, GivenPartsStillRestrict) {
    struct Case {
        const char* pattern;
        const char* url;
        bool admitted;
    };
    // In C++ source "\\?" is the two characters "\?" in the pattern. A bare "?" after "*" would
    // only modify the wildcard, so the escape is what starts a query part. "*." in the host needs
    // at least one label in front, so the bare parent host is refused.
    const Case cases[] = {
        {"https://x.example/app/*", "https://x.example/app/page", true},
        {"https://x.example/app/*", "https://x.example/other", false},
        {"https://x.example/page?mode=embed", "https://x.example/page?mode=embed", true},
        {"https://x.example/page?mode=embed", "https://x.example/page?mode=full", false},
        {"https://x.example/page?mode=embed", "https://x.example/other?mode=embed", false},
        // After a wildcard, "?" is a modifier; "\?" starts the query.
        {"https://x.example/*\\?mode=embed", "https://x.example/a?mode=embed", true},
        {"https://x.example/*\\?mode=embed", "https://x.example/a?mode=full", false},
        {"https://x.example/*#top", "https://x.example/a#top", true},
        {"https://x.example/*#top", "https://x.example/a#bottom", false},
        {"https://*.x.example", "https://a.x.example/p", true},
        {"https://*.x.example", "https://x.example/p", false},
    };
    for (const Case& c : cases) {
        auto pattern = compile_remote_url_pattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().text;
        auto url = parse_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(remote_url_pattern_matches(*pattern, *url), c.admitted) << c.pattern << " with " << c.url;
    }
}

// Each of these must fail. The empty text, a path alone and a host without a scheme are not
// patterns. "(unclosed" is an unclosed group, 99999 is above the 65535 port limit, "bad host" has
// a space in the host, and ":a" names the same group twice. Every failure must carry a non-empty
// error text.
TEST(RemoteUrlPattern, RejectsTextThatIsNoPattern) {
    for (const char* text : {"", "/app/*", "velto.tarvo.example", "https://x.example/(unclosed",
                             "https://x:99999/", "https://bad host/", "https://x.example/:a/:a"}) {
        auto pattern = compile_remote_url_pattern(text);
        EXPECT_FALSE(pattern) << "\"" << text << "\" compiled";
        // The guard keeps error() from being read when a text unexpectedly compiled.
        if (!pattern) {
            EXPECT_FALSE(pattern.error().text.empty());
        }
    }
}

// A trailing "/" makes the patterns unequal, even though OmittedPartsBecomeWildcards shows both
// texts compile to the same components.
TEST(RemoteUrlPattern, EqualityFollowsTheText) {
    auto a = compile_remote_url_pattern("https://x.example");
    auto b = compile_remote_url_pattern("https://x.example");
    auto c = compile_remote_url_pattern("https://x.example/");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
}

}  // namespace
