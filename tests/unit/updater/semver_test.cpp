/*
 * Checks the semantic-version parser, printer and comparison: which texts parse, that printing
 * gives back the parsed text, and the precedence order, including pre-release identifiers and
 * build metadata. Parsing goes through the helper v, which records a bad text as a test failure
 * rather than stopping the test.
 */
#include <gtest/gtest.h>

#include "platform/updater/semver.h"

namespace platform {
namespace {

SemanticVersion v(const char* text) {
    auto parsed = parse_version(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().text);
    // After a failed parse a default SemanticVersion is returned, so the caller keeps running; the
    // failure is already recorded.
    return parsed.ok() ? *parsed : SemanticVersion{};
}

TEST(SemanticVersion, ReadsEveryPart) {
    const SemanticVersion got = v("1.22.333-alpha.7.x-y+build.007.sha-5");
    EXPECT_EQ(got.major, 1u);
    EXPECT_EQ(got.minor, 22u);
    EXPECT_EQ(got.patch, 333u);
    // Pre-release identifiers are split at dots, and a hyphen inside one, as in x-y, stays part of
    // it.
    EXPECT_EQ(got.pre_release, (std::vector<std::string>{"alpha", "7", "x-y"}));
    EXPECT_EQ(got.build_metadata, (std::vector<std::string>{"build", "007", "sha-5"}));
}

TEST(SemanticVersion, TextRoundTrips) {
    for (const char* text :
         {"0.2.6", "0.0.0", "1.0.0-rc.1", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
          "18446744073709551615.0.1", "1.0.0--", "1.0.0-0A.is.legal"}) {
        EXPECT_EQ(version_to_text(v(text)), text);
    }
}

TEST(SemanticVersion, RejectsInvalidTexts) {
    // Covers leading zeros in numeric parts, empty identifiers, stray prefixes and spaces,
    // characters other than ASCII letters, digits and hyphens, and a major number one past the
    // largest 64-bit value.
    for (const char* text : {"",
                             "1",
                             "1.2",
                             "1.2.3.4",
                             "01.2.3",
                             "1.02.3",
                             "1.2.03",
                             "v1.2.3",
                             " 1.2.3",
                             "1.2.3 ",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-alpha..1",
                             "1.2.3-01",
                             "1.2.3-alpha.01",
                             "1.2.3+a..b",
                             "1.2.3-al_pha",
                             "1.2.3+ä",
                             "1.2.-3",
                             "1..3",
                             "-1.2.3",
                             "1.2.3-+b",
                             "18446744073709551616.0.0",
                             "a.b.c",
                             "1.2.3+b+c"}) {
        EXPECT_FALSE(parse_version(text).ok()) << text;
    }
}

TEST(SemanticVersion, AcceptsEdgeCasesOfTheGrammar) {
    // Leading zeros are allowed in build metadata and in alphanumeric pre-release identifiers.
    for (const char* text : {"1.2.3+001", "1.2.3-0a", "1.2.3-a-b-c", "1.2.3-0", "1.2.3---"}) {
        EXPECT_TRUE(parse_version(text).ok()) << text;
    }
}

struct Order {
    const char* lower;
    const char* higher;
};

class VersionOrder : public ::testing::TestWithParam<Order> {};

TEST_P(VersionOrder, SortsLowerFirst) {
    const auto [lower, higher] = GetParam();
    // Checking both directions catches a comparison that returns less whatever its arguments.
    EXPECT_EQ(compare_versions(v(lower), v(higher)), std::strong_ordering::less) << lower << " < " << higher;
    EXPECT_EQ(compare_versions(v(higher), v(lower)), std::strong_ordering::greater)
        << higher << " > " << lower;
}

// Compared as strings, 99999999999999999999 would sort above 100000000000000000000 because 9 beats
// 1. The pair 1.0.0-10a below 9b is the reverse case: these identifiers are alphanumeric, so they
// are compared character by character.
INSTANTIATE_TEST_SUITE_P(
    Precedence, VersionOrder,
    ::testing::Values(
        // Numbers compare numerically, field by field.
        Order{"0.2.5", "0.2.6"}, Order{"0.2.6", "0.3.0"}, Order{"0.9.9", "1.0.0"}, Order{"1.9.0", "1.10.0"},
        Order{"1.0.9", "1.0.10"}, Order{"2.0.0", "10.0.0"},
        // A pre-release sorts below its release.
        Order{"1.0.0-rc.1", "1.0.0"}, Order{"0.2.7-alpha", "0.2.7"}, Order{"0.2.6", "0.2.7-alpha"},
        // The chain of semver.org's example.
        Order{"1.0.0-alpha", "1.0.0-alpha.1"}, Order{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        Order{"1.0.0-alpha.beta", "1.0.0-beta"}, Order{"1.0.0-beta", "1.0.0-beta.2"},
        Order{"1.0.0-beta.2", "1.0.0-beta.11"}, Order{"1.0.0-beta.11", "1.0.0-rc.1"},
        // Numeric identifiers sort below alphanumeric ones; alphanumerics in ASCII order.
        Order{"1.0.0-999", "1.0.0-a"}, Order{"1.0.0-1", "1.0.0--"}, Order{"1.0.0-A", "1.0.0-a"},
        Order{"1.0.0-1a", "1.0.0-1b"}, Order{"1.0.0-10a", "1.0.0-9b"},
        // Numeric identifiers larger than 64 bits still compare as numbers.
        Order{"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        Order{"18446744073709551614.0.0", "18446744073709551615.0.0"}));

TEST(SemanticVersion, BuildMetadataPlaysNoPartInPrecedence) {
    const struct {
        const char* a;
        const char* b;
    } same[] = {{"1.0.0+a", "1.0.0+b"},
                {"1.0.0", "1.0.0+build.1"},
                {"1.0.0-rc.1+x", "1.0.0-rc.1+y.z"},
                {"0.2.6", "0.2.6"}};
    for (const auto& [a, b] : same) {
        // Only the build part differs in each pair, so any result but equal means the metadata was
        // compared.
        EXPECT_EQ(compare_versions(v(a), v(b)), std::strong_ordering::equal) << a << " vs " << b;
    }
}

}  // namespace
}  // namespace platform
