// Window-label globs.
#include <gtest/gtest.h>

#include <string>

#include "platform/glob_pattern.h"

namespace {

using platform::compile_glob_pattern;
using platform::glob_matches;

// Checks the glob matcher used for window labels. Each table row is compiled and its match result
// compared with the expected outcome, and each row runs as its own parameter instance. Separate
// tests require malformed patterns to fail with an error that quotes the pattern, and require
// compiled patterns to keep their source text and compare equal by it.
struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class GlobMatching : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatching, MatchesAsAShellWould) {
    const GlobCase& c = GetParam();
    auto glob = compile_glob_pattern(c.pattern);
    // ASSERT ends the instance before a failed result is dereferenced; the streamed message, which
    // reads error(), is only evaluated when the assertion fails.
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.error().text;
    EXPECT_EQ(glob_matches(*glob, c.text), c.matches) << "\"" << c.pattern << "\" on \"" << c.text << "\"";
}

// The class rows pin down the edge rules. A "]" placed right after "[" or "[!" is a member, not
// the closer. Both "!" and "^" negate. A trailing "-" is a literal member. A backslash inside a
// class escapes the next character. Ranges may use multi-byte bounds and compare whole UTF-8
// sequences.
const GlobCase glob_cases[] = {
    // No wildcard: the label itself, exactly and case-sensitively.
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main2", false},
    {"main", "mai", false},
    {"main", "", false},
    {"", "", true},
    {"", "x", false},
    // "*": any run, including none and including separators.
    {"*", "", true},
    {"*", "anything/at all", true},
    {"win-*", "win-", true},
    {"win-*", "win-42", true},
    {"win-*", "win", false},
    {"*-settings", "app-settings", true},
    {"*-settings", "app-settings-2", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXbYY", false},
    {"a**b", "ab", true},
    {"*a*a*a*", "aaa", true},
    {"*a*a*a*", "aa", false},
    // "?": exactly one character, a whole UTF-8 sequence.
    {"w?n", "win", true},
    {"w?n", "wn", false},
    {"w?n", "wiin", false},
    {"w?n", "w\xC3\xA9n", true},
    {"?", "\xF0\x9F\x9A\xB2", true},
    // Classes.
    {"tab[0-9]", "tab7", true},
    {"tab[0-9]", "tabx", false},
    {"tab[!0-9]", "tabx", true},
    {"tab[!0-9]", "tab7", false},
    {"tab[^0-9]", "tab7", false},
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[]a]", "]", true},
    {"[]a]", "a", true},
    {"[!]]", "]", false},
    {"[!]]", "x", true},
    {"[a-]", "-", true},
    {"[a-]", "b", false},
    {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
    {"[\xC3\xA0-\xC3\xBF]", "e", false},
    {"[\\]]", "]", true},
    // Escapes take the next character literally.
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"a\\?", "a?", true},
    {"a\\?", "ab", false},
    {"\\[x]", "[x]", true},
    {"\\\\", "\\", true},
};

// ValuesIn makes one instance per row, so a failure is reported under the row's index.
INSTANTIATE_TEST_SUITE_P(Table, GlobMatching, testing::ValuesIn(glob_cases));

// These fail to compile: unclosed classes, a lone "[" or "[!", "[]" (whose "]" is a member, so the
// class never closes), a trailing backslash with nothing to escape, and a reversed range. Each
// error must also contain the pattern text.
TEST(GlobPattern, RejectsMalformedPatterns) {
    for (const char* text : {"[abc", "tab[0-9", "[", "[!", "[]", "x\\", "[z-a]"}) {
        auto glob = compile_glob_pattern(text);
        EXPECT_FALSE(glob) << "\"" << text << "\" compiled";
        // EXPECT_FALSE does not stop the loop, so this guard keeps error() from being read on a
        // pattern that did compile.
        if (!glob) {
            EXPECT_NE(glob.error().text.find(text), std::string::npos) << glob.error().text;
        }
    }
}

// Equality follows the stored text: two compilations of "main" are equal, while "ma*" differs.
TEST(GlobPattern, KeepsItsText) {
    auto a = compile_glob_pattern("main");
    auto b = compile_glob_pattern("main");
    auto c = compile_glob_pattern("ma*");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->text, "main");
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
}

}  // namespace
