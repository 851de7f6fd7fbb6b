/*
 * Tests for the update feed parser. target_keys turns an OS, an architecture and an installer kind
 * into lookup keys, most specific first. parse_update_feed reads a JSON feed against the running
 * version and those keys. The result has two layers: an error for an unusable document, otherwise
 * an optional Update that is empty when the feed's version is not greater. Package details come
 * from the platforms entry under the first key found, or else from top-level url and signature;
 * every test runs as 0.2.6 with kLinuxKeys.
 */
#include <gtest/gtest.h>

#include "platform/updater/feed.h"

namespace platform {
namespace {

// The keys target_keys gives for linux, x86_64 and deb, in the same order.
const std::vector<std::string> kLinuxKeys = {"linux-x86_64-deb", "linux-x86_64"};

// The version every test compares against; the literal must parse, since value() is taken
// unchecked.
SemanticVersion running() {
    return parse_version("0.2.6").value();
}

TEST(TargetKeys, KindFirstThenOsAndArch) {
    EXPECT_EQ(target_keys("windows", "x86_64", "nsis"),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(target_keys("linux", "x86_64", "appimage"),
              (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
    // An empty kind adds no kind key, leaving only OS and architecture.
    EXPECT_EQ(target_keys("linux", "aarch64", ""), (std::vector<std::string>{"linux-aarch64"}));
}

TEST(UpdateFeed, SinglePackage) {
    auto got = parse_update_feed(R"({"version": "0.3.0", "notes": "Fixes", "pub_date": "2025-01-02T03:04:05Z",
                                     "url": "https://example.test/velto-0.3.0", "signature": "c2ln"})",
                                 running(), kLinuxKeys);
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    // The first dereference opens the result and the second the optional offer.
    const Update& u = **got;
    EXPECT_EQ(u.version, "0.3.0");
    EXPECT_EQ(u.url, "https://example.test/velto-0.3.0");
    EXPECT_EQ(u.signature, "c2ln");
    EXPECT_EQ(u.notes, "Fixes");
    EXPECT_EQ(u.pub_date, "2025-01-02T03:04:05Z");
}

TEST(UpdateFeed, OptionalFieldsMayBeMissingOrNull) {
    auto got =
        parse_update_feed(R"({"version": "1.0.0", "notes": null, "url": "http://h/p", "signature": "s"})",
                          running(), kLinuxKeys);
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    // A null notes field reads as absent, just like the missing pub_date.
    EXPECT_FALSE((*got)->notes.has_value());
    EXPECT_FALSE((*got)->pub_date.has_value());
}

struct PlatformCase {
    const char* name;
    const char* platforms;
    const char* expected_url;  // nullptr: the check fails
};

// Each PlatformCase runs as its own named test.
class FeedPlatforms : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(FeedPlatforms, PicksTheMostSpecificKey) {
    const PlatformCase& c = GetParam();
    // Version 0.2.7 is one patch above 0.2.6, so any usable feed here makes an offer.
    const std::string feed = std::string(R"({"version": "0.2.7", "platforms": )") + c.platforms + "}";
    auto got = parse_update_feed(feed, running(), kLinuxKeys);
    if (c.expected_url == nullptr) {
        EXPECT_FALSE(got.ok());
        return;
    }
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->url, c.expected_url);
    // Each valid signature is "sig-of-" plus its url, so a match shows that one entry supplied
    // both.
    EXPECT_EQ((*got)->signature, std::string("sig-of-") + c.expected_url);
}

// Traced with kLinuxKeys: in KindKeyWins the deb key comes before linux-x86_64, and in
// FallsBackToOsAndArch appimage is not a key, so linux-x86_64 is used. MissingTarget has neither
// key and is an error, not an empty offer. The other cases fail on a chosen entry or map that is
// malformed.
INSTANTIATE_TEST_SUITE_P(
    Targets, FeedPlatforms,
    ::testing::Values(PlatformCase{"KindKeyWins", R"({
            "linux-x86_64": {"url": "https://h/plain", "signature": "sig-of-https://h/plain"},
            "linux-x86_64-deb": {"url": "https://h/deb", "signature": "sig-of-https://h/deb"},
            "windows-x86_64-nsis": {"url": "https://h/nsis", "signature": "sig-of-https://h/nsis"}})",
                                   "https://h/deb"},
                      PlatformCase{"FallsBackToOsAndArch", R"({
            "linux-x86_64-appimage": {"url": "https://h/ai", "signature": "x"},
            "linux-x86_64": {"url": "https://h/plain", "signature": "sig-of-https://h/plain"}})",
                                   "https://h/plain"},
                      PlatformCase{"MissingTarget", R"({
            "windows-x86_64-nsis": {"url": "https://h/nsis", "signature": "s"},
            "linux-aarch64": {"url": "https://h/arm", "signature": "s"}})",
                                   nullptr},
                      PlatformCase{"EntryWithoutSignature",
                                   R"({"linux-x86_64-deb": {"url": "https://h/deb"}})", nullptr},
                      PlatformCase{"EntryWithRelativeUrl",
                                   R"({"linux-x86_64-deb": {"url": "/deb", "signature": "s"}})", nullptr},
                      PlatformCase{"EntryNotAnObject", R"({"linux-x86_64-deb": "https://h/deb"})", nullptr},
                      PlatformCase{"PlatformsNotAnObject", R"(["linux-x86_64-deb"])", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateFeed, UnusableDocumentsAreErrors) {
    const char* cases[] = {
        "",
        "{",
        "not json",
        "[]",
        R"("0.3.0")",
        R"({"url": "https://h/p", "signature": "s"})",                        // no version
        R"({"version": 3, "url": "https://h/p", "signature": "s"})",          // version not a string
        R"({"version": "3", "url": "https://h/p", "signature": "s"})",        // not a semantic version
        R"({"version": "vv0.3.0", "url": "https://h/p", "signature": "s"})",  // one "v" only
        R"({"version": "0.3.0"})",                                            // no package at all
        R"({"version": "0.3.0", "url": "https://h/p"})",                      // no signature
        R"({"version": "0.3.0", "signature": "s"})",                          // no url
        R"({"version": "0.3.0", "url": "ftp://h/p", "signature": "s"})",      // not http(s)
        R"({"version": "0.3.0", "url": "https://h/p", "signature": 5})",      // signature not a string
        R"({"version": "0.3.0", "url": "https://h/p", "signature": "s", "notes": 1})",
        R"({"version": "0.3.0", "url": "https://h/p", "signature": "s", "pub_date": []})",
        R"({"version": "0.3.0", "url": "https://h/p", "signature": "s"} trailing)",
    };
    for (const char* text : cases) {
        auto got = parse_update_feed(text, running(), kLinuxKeys);
        EXPECT_FALSE(got.ok()) << text;
        if (got.ok()) {
            continue;
        }
        // Every refusal must carry a message, not just a failed status.
        EXPECT_FALSE(got.error().text.empty()) << text;
    }
}

// Build metadata does not count, so 0.2.6+build.9 is not offered. A pre-release ranks below its
// release, so 0.2.6-rc.1 is not offered while 0.2.7-rc.1 is.
TEST(UpdateFeed, OffersOnlyAGreaterVersion) {
    const struct {
        const char* version;
        bool offered;
    } cases[] = {
        {"0.2.6", false},         {"v0.2.6", false},     {"0.2.5", false},     {"0.1.99", false},
        {"0.2.6+build.9", false}, {"0.2.6-rc.1", false}, {"0.2.7-rc.1", true}, {"0.2.7", true},
        {"v0.3.0", true},         {"1.0.0", true},
    };
    for (const auto& c : cases) {
        const std::string feed =
            std::string(R"({"version": ")") + c.version + R"(", "url": "https://h/p", "signature": "s"})";
        // An older or equal version is still a usable document: it parses and gives an empty
        // optional.
        auto got = parse_update_feed(feed, running(), kLinuxKeys);
        ASSERT_TRUE(got.ok()) << c.version << ": " << got.error().text;
        EXPECT_EQ(got->has_value(), c.offered) << c.version;
    }
}

TEST(UpdateFeed, VersionTextDropsOnlyTheLeadingV) {
    auto got = parse_update_feed(
        R"({"version": "v1.2.3-beta.1+abc", "url": "https://h/p", "signature": "s"})", running(), kLinuxKeys);
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    // The stored version keeps its pre-release and build parts.
    EXPECT_EQ((*got)->version, "1.2.3-beta.1+abc");
}

TEST(UpdateFeed, PlatformsTakePrecedenceOverATopLevelPackage) {
    auto got = parse_update_feed(R"({"version": "0.3.0", "url": "https://h/top", "signature": "top",
                                     "platforms": {"linux-x86_64": {"url": "https://h/linux", "signature": "l"}}})",
                                 running(), kLinuxKeys);
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    // The platforms entry wins although top-level url and signature are also valid.
    EXPECT_EQ((*got)->url, "https://h/linux");
}

// The feed comes from the network: a value nested far deeper than any feed is read and
// answered like any other unusable document, without exhausting the stack.
TEST(UpdateFeed, ADeeplyNestedFeedIsAnError) {
    // 100000 brackets each way, nested inside the notes value.
    const std::size_t depth = 100000;
    const std::string feed = R"({"version": "0.3.0", "url": "https://h/p", "signature": "s", "notes": )" +
                             std::string(depth, '[') + std::string(depth, ']') + "}";
    auto got = parse_update_feed(feed, running(), kLinuxKeys);
    EXPECT_FALSE(got.ok());
}

}  // namespace
}  // namespace platform
