// The rewrite of ECMAScript ("v" flag) expressions for std::regex over UTF-8: code
// point semantics on bytes, the "v" flag's class syntax, ignore-case, and the features
// that must be refused rather than run differently.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/url_pattern/url_pattern_component.h"
#include "platform/url_pattern/url_pattern_regexp.h"

namespace {

using platform::url_pattern::EcmaRegexp;

struct MatchCase {
    const char* regexp;
    const char* input;
    bool matches;
    bool ignore_case = false;
};

class RegexpMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexpMatching, MatchesByCodePoint) {
    const MatchCase& c = GetParam();
    auto regexp = EcmaRegexp::compile(c.regexp, c.ignore_case);
    ASSERT_TRUE(regexp) << c.regexp << ": " << regexp.error().text;
    EXPECT_EQ(regexp->exec(c.input).has_value(), c.matches)
        << "/" << c.regexp << "/ on \"" << c.input << "\" via " << regexp->translated();
}

const MatchCase match_cases[] = {
    // "." and negated classes take one code point, whatever its UTF-8 length.
    {"^.$", "\xC3\xA9", true},
    {"^..$", "\xC3\xA9", false},
    {"^.$", "\xF0\x9F\x9A\xB2", true},
    {"^[^\\/]$", "\xE2\x82\xAC", true},
    {"^[^\\/]{2}$", "\xE2\x82\xAC", false},
    {"^[^\\/]+?$", "a\xC3\xA9/", false},
    {"^[^a]$", "\xC3\xA1", true},
    // Ill-formed UTF-8 never matches, not even a pattern of "any character".
    {"^.+$", "\xC3", false},
    {"^.+$", "a\xFF", false},
    {"^[^a]+$", "\xED\xA0\x80", false},
    // Line terminators are not "."; a negated class takes them.
    {"^.$", "\n", false},
    {"^.$", "\r", false},
    {"^.$", "\xE2\x80\xA8", false},
    {"^.$", "\xE2\x80\xAA", true},
    {"^[^a]$", "\n", true},
    // Literals and ranges of non-ASCII code points.
    {"^caf\xC3\xA9$", "caf\xC3\xA9", true},
    {"^caf\xC3\xA9+$", "caf\xC3\xA9\xC3\xA9", true},
    {"^[\xC3\xA9-\xC3\xAB]$", "\xC3\xAA", true},
    {"^[\xC3\xA9-\xC3\xAB]$", "\xC3\xAC", false},
    {"^\\u{1F6B2}$", "\xF0\x9F\x9A\xB2", true},
    {"^\\uD83D\\uDEB2$", "\xF0\x9F\x9A\xB2", true},
    {"^[\\u0400-\\u04FF]+$", "\xD0\x94\xD0\xB0", true},
    {"^[\\u0400-\\u04FF]+$", "Da", false},
    // Class escapes.
    {"^\\d+$", "0123", true},
    {"^\\d$", "\xD9\xA3", false},
    {"^\\w+$", "a_Z9", true},
    {"^\\W$", "\xC3\xA9", true},
    {"^\\s$", "\xC2\xA0", true},
    {"^\\s$", "\xE3\x80\x80", true},
    {"^\\S$", "x", true},
    // The "v" flag's nested classes, difference and intersection.
    {"^[[a-z]--[aeiou]]+$", "bcd", true},
    {"^[[a-z]--[aeiou]]+$", "bad", false},
    {"^[\\w&&[0-9]]$", "7", true},
    {"^[\\w&&[0-9]]$", "x", false},
    {"^[[a][b]]+$", "abba", true},
    {"^[^[a-z]--b]$", "b", true},
    {"^[^[a-z]--b]$", "c", false},
    // Ignore-case closes literals, ranges and escapes over case.
    {"^foo$", "FoO", true, true},
    {"^k$", "\xE2\x84\xAA", true, true},
    {"^[a-c]+$", "ABC", true, true},
    {"^[^a]$", "A", false, true},
    {"^\xC3\xA9$", "\xC3\x89", true, true},
    {"^foo$", "FOO", false},
    // Groups, alternatives, quantifiers, assertions.
    {"^(?:ab|cd){2}$", "abcd", true},
    {"^(?:ab|cd){2}$", "abc", false},
    {"^a{2,3}$", "aaaa", false},
    {"^a(?=b)b$", "ab", true},
    {"^a(?!b).$", "ab", false},
    {"^\\bfoo\\b$", "foo", true},
    {"^\\x41\\u0042\\cJ$", "AB\n", true},
};

INSTANTIATE_TEST_SUITE_P(Table, RegexpMatching, testing::ValuesIn(match_cases));

TEST(Regexp, ReportsUnnamedGroupsOnly) {
    auto regexp = EcmaRegexp::compile("^(?<x>a)(b)(?:c)(d)?$", false);
    ASSERT_TRUE(regexp) << regexp.error().text;
    auto groups = regexp->exec("abc");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0], "b");
    EXPECT_EQ((*groups)[1], std::nullopt);
}

// An ECMAScript "?" never takes an iteration that matches nothing, so such a group is
// unmatched, not empty; "*"-loops report the whole run.
TEST(Regexp, AnOptionalGroupThatMatchesNothingIsUnmatched) {
    auto optional = EcmaRegexp::compile("^(a*)?$", false);
    ASSERT_TRUE(optional);
    auto empty = optional->exec("");
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)[0], std::nullopt);
    auto some = optional->exec("aa");
    ASSERT_TRUE(some);
    EXPECT_EQ((*some)[0], "aa");

    auto required = EcmaRegexp::compile("^(a*)$", false);
    ASSERT_TRUE(required);
    auto plain = required->exec("");
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)[0], "");
}

TEST(Regexp, LazyAndGreedyGroupsSplitAsInECMAScript) {
    auto regexp = EcmaRegexp::compile("^(a+?)(a*)(b|bc)(c?)$", false);
    ASSERT_TRUE(regexp);
    auto groups = regexp->exec("aaabc");
    ASSERT_TRUE(groups);
    EXPECT_EQ(*groups, (EcmaRegexp::Groups{"a", "aa", "b", "c"}));
}

TEST(Regexp, RefusesFeaturesItCannotRunFaithfully) {
    for (const char* source : {"(?<=a)b", "(?<!a)b", "\\p{L}", "\\P{Lu}", "[\\p{L}]", "[\\q{abc}]", "(a)\\1",
                               "(?<x>a)\\k<x>", "(?i:a)", "(?<x>a)(?<x>b)", "a{1001}"}) {
        auto regexp = EcmaRegexp::compile(source, false);
        ASSERT_FALSE(regexp) << source << " compiled to " << regexp->translated();
        EXPECT_EQ(regexp.error().text.rfind("unsupported regular expression feature", 0), 0u)
            << source << ": " << regexp.error().text;
    }
}

TEST(Regexp, RejectsWhatECMAScriptRejects) {
    for (const char* source :
         {"(?R)",    "\\H",  "\\m",      "a{2,1}",    "*a",   "a**",  "(?=a)*",      "^*",  "[z-a]",
          "(",       ")",    "]",        "{",         "a{",   "\\c1", "\\u{110000}", "[(]", "[a-]",
          "[a&&&b]", "[!!]", "[a-z&&b]", "[a--b&&c]", "\\00", "[",    "\\"}) {
        auto regexp = EcmaRegexp::compile(source, false);
        ASSERT_FALSE(regexp) << source << " compiled to " << regexp->translated();
        EXPECT_EQ(regexp.error().text.rfind("invalid regular expression", 0), 0u)
            << source << ": " << regexp.error().text;
    }
}

// The breadth-first matcher keeps long inputs off the stack.
TEST(Regexp, MatchesLongInputs) {
    auto regexp = EcmaRegexp::compile("^(?:\\/([^\\/]+?))*$", false);
    ASSERT_TRUE(regexp);
    std::string path;
    while (path.size() < 60000)
        path += "/segment";
    auto groups = regexp->exec(path);
    ASSERT_TRUE(groups);
    EXPECT_EQ((*groups)[0], "segment");
    EXPECT_FALSE(regexp->exec(path + "//"));
}

// The components matched without an expression ("*", "", fixed text) agree with their
// expressions, including on line terminators and long inputs.
TEST(Component, SimpleShapesAgreeWithTheirExpressions) {
    using platform::url_pattern::Component;
    auto identity = [](std::string_view v) -> platform::Result<std::string> { return std::string(v); };
    const std::vector<std::string> inputs = {"",
                                             "abc",
                                             "/fixed",
                                             "a\nb",
                                             "a\rb",
                                             "x\xE2\x80\xA8",
                                             "x\xE2\x80\xA9y",
                                             "\xC3\xA9",
                                             std::string(100000, 'p')};
    for (const char* pattern : {"*", "", "/fixed", "abc"}) {
        auto component = Component::compile(pattern, identity, platform::url_pattern::default_options());
        ASSERT_TRUE(component) << pattern;
        auto regexp = EcmaRegexp::compile(component->regexp_source(), false);
        ASSERT_TRUE(regexp) << component->regexp_source();
        for (const std::string& input : inputs) {
            auto direct = component->match(input);
            if (input.size() > platform::url_pattern::max_regexp_input_length) {
                // Only "*" admits it, and does so without the expression's limit.
                EXPECT_EQ(direct.has_value(), std::string_view(pattern) == "*") << pattern;
                continue;
            }
            auto expected = regexp->exec(input);
            ASSERT_EQ(direct.has_value(), expected.has_value())
                << "\"" << pattern << "\" on \"" << input << "\"";
            if (direct && !expected->empty()) {
                EXPECT_EQ(direct->groups.at("0"), (*expected)[0]);
            }
        }
    }
}

}  // namespace
