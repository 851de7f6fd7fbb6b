// The URL pattern API beyond the shared data: regexp-group detection, group values of
// a URL match, and the errors it gives.
#include <gtest/gtest.h>

#include <string>

#include "platform/url_pattern/url_pattern.h"

namespace {

using platform::compile_url_pattern;
using platform::UrlComponent;

TEST(UrlPatternApi, TellsWhetherAnyComponentHasARegexpGroup) {
    struct Case {
        const char* pattern;
        bool has_regexp_groups;
    };
    const Case cases[] = {
        {"https://example.com/:id", false},
        {"https://example.com/*", false},
        {"https://example.com/(\\d+)", true},
        {"https://example.com/:id(\\d+)", true},
        {"https://(www\\.)?example.com", true},
        {"https://example.com/*?q=(a|b)", true},  // "?" after "*" is a modifier: a path group
        {"https://example.com/x\\?q=(a|b)", true},
    };
    for (const Case& c : cases) {
        auto pattern = compile_url_pattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().text;
        EXPECT_EQ(platform::url_pattern_has_regexp_groups(*pattern), c.has_regexp_groups) << c.pattern;
    }
}

TEST(UrlPatternApi, ExecGivesEachComponentWithItsGroups) {
    auto pattern = compile_url_pattern("https://:sub.example.com/users/:id(\\d+)/*");
    ASSERT_TRUE(pattern) << pattern.error().text;
    auto result = platform::url_pattern_exec(*pattern, "https://api.example.com/users/42/posts/7?x#y");
    ASSERT_TRUE(result);
    const auto& hostname = result->components[static_cast<int>(UrlComponent::hostname)];
    EXPECT_EQ(hostname.input, "api.example.com");
    EXPECT_EQ(hostname.groups.at("sub"), "api");
    const auto& pathname = result->components[static_cast<int>(UrlComponent::pathname)];
    EXPECT_EQ(pathname.input, "/users/42/posts/7");
    EXPECT_EQ(pathname.groups.at("id"), "42");
    EXPECT_EQ(pathname.groups.at("0"), "posts/7");
    EXPECT_EQ(result->components[static_cast<int>(UrlComponent::search)].input, "x");
    EXPECT_EQ(result->components[static_cast<int>(UrlComponent::hash)].input, "y");

    EXPECT_FALSE(platform::url_pattern_exec(*pattern, "https://api.example.com/users/abc/posts"));
    EXPECT_FALSE(platform::url_pattern_exec(*pattern, "not a url"));
    EXPECT_FALSE(platform::url_pattern_exec(*pattern, "/users/1/x", std::string_view("::bad base")));
    EXPECT_TRUE(
        platform::url_pattern_exec(*pattern, "/users/1/x", std::string_view("https://a.example.com/")));
}

TEST(UrlPatternApi, IgnoreCaseAppliesToPathQueryAndFragmentOnly) {
    auto pattern = compile_url_pattern("https://example.com/Path?Q#F", std::nullopt, {true});
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(platform::url_pattern_exec(*pattern, "https://example.com/pATH?q#f"));
    auto exact = compile_url_pattern("https://example.com/Path");
    ASSERT_TRUE(exact);
    EXPECT_FALSE(platform::url_pattern_exec(*exact, "https://example.com/path"));
}

TEST(UrlPatternApi, ErrorsSayWhatIsWrong) {
    struct Case {
        const char* pattern;
        const char* mentions;
    };
    const Case cases[] = {
        {"/no/scheme", "base URL"},
        {"https://example.com/:id/:id", "used twice"},
        {"https://example.com/(a", "regexp group"},
        {"https://example.com/((?<=a)b)", "lookbehind"},
        {"https://example.com:99999/", "port"},
    };
    for (const Case& c : cases) {
        auto pattern = compile_url_pattern(c.pattern);
        ASSERT_FALSE(pattern) << c.pattern;
        EXPECT_NE(pattern.error().text.find(c.mentions), std::string::npos)
            << c.pattern << ": " << pattern.error().text;
    }
}

}  // namespace
