/*
 * Checks that updater_settings_from_json turns a configuration object into UpdaterSettings and
 * refuses malformed ones. The object supplies the endpoints and the key, and the version, user
 * agent, target and install path are filled from the running build. Every test builds its object
 * around shipped_pubkey() and passes running() as the current version, so the expectations below
 * are written against version 0.2.6.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/updater/updater.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

// The key the program ships with, in the form the configuration holds it.
std::string shipped_pubkey() {
    // VELTO_SOURCE_DIR must come from the build. If the key file cannot be opened, the stream
    // yields nothing and an empty string comes back.
    std::ifstream in(std::string(VELTO_SOURCE_DIR) + "/keys/velto-update.pub.b64");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Trailing line ends are cut so the result equals the configuration's value. For example, a
    // file ending in "\r\n" loses both characters, which the comparison of pubkey_base64 below
    // relies on.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

SemanticVersion running() {
    // value() would throw on a failed parse. This version text is what the expected "0.2.6" and
    // "velto-updater/0.2.6" below are derived from.
    return parse_version("0.2.6").value();
}

TEST(UpdaterSettings, ReadsTheConfigurationObject) {
    const nlohmann::json config = {{"endpoints", {"https://velto.example/updates/velto/latest.json"}},
                                   {"pubkey", shipped_pubkey()}};
    auto got = updater_settings_from_json(config, running());
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->endpoints, (std::vector<std::string>{"https://velto.example/updates/velto/latest.json"}));
    EXPECT_EQ(got->pubkey_base64, shipped_pubkey());
    EXPECT_EQ(version_to_text(got->current_version), "0.2.6");
    // The user agent is derived from the version passed in, not taken from the configuration
    // object, which holds only endpoints and pubkey.
    EXPECT_EQ(got->user_agent, "velto-updater/0.2.6");
    EXPECT_EQ(got->target_os, "linux");
    EXPECT_EQ(got->target_arch, build_target_arch());
    EXPECT_EQ(got->installer_kind, build_installer_kind());
    EXPECT_FALSE(got->installer_kind.empty());
    // The file to replace is this very test program.
    char self[4096] = {};
    // readlink writes no terminator; the buffer was zeroed and one byte is held back, so self is
    // always a terminated string.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(got->install_target, std::filesystem::path(self));
}

TEST(UpdaterSettings, KeepsEndpointsInOrder) {
    const nlohmann::json config = {
        {"endpoints", {"https://a.example/f.json", "http://127.0.0.1:8080/f.json"}},
        {"pubkey", shipped_pubkey()}};
    auto got = updater_settings_from_json(config, running());
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->endpoints,
              (std::vector<std::string>{"https://a.example/f.json", "http://127.0.0.1:8080/f.json"}));
}

// Every case changes exactly one thing against a valid object, so a refusal can only come from
// that flaw.
TEST(UpdaterSettings, RejectsMissingOrInvalidSettings) {
    const std::string key = shipped_pubkey();
    const std::string good_url = "https://velto.example/latest.json";
    // Key files that are base64 all right but hold no usable key: a key line cut short,
    // one with another algorithm tag, and a key line followed by more text.
    const std::string short_key = updater_test::to_base64(updater_test::bytes_of(
        "untrusted comment: x\nRWRW18Hnj9H3UjHwpF4rn6NyHDDrWavxXYF44Zw3u1yT8MN+YZ3W\n"));
    const std::string other_tag = updater_test::to_base64(updater_test::bytes_of(
        "untrusted comment: x\nQWRW18Hnj9H3UjHwpF4rn6NyHDDrWavxXYF44Zw3u1yT8MN+YZ3W7CH+\n"));
    const std::string trailing_text = updater_test::to_base64(updater_test::bytes_of(
        "untrusted comment: x\nRWRW18Hnj9H3UjHwpF4rn6NyHDDrWavxXYF44Zw3u1yT8MN+YZ3W7CH+\nmore\n"));
    // Each case carries a name so a wrongly accepted one is reported by what it tests.
    const struct {
        const char* name;
        nlohmann::json config;
    } cases[] = {
        {"not an object", nlohmann::json::array({good_url, key})},
        {"no endpoints", {{"pubkey", key}}},
        {"endpoints not an array", {{"endpoints", good_url}, {"pubkey", key}}},
        {"no endpoint at all", {{"endpoints", nlohmann::json::array()}, {"pubkey", key}}},
        {"endpoint not a string", {{"endpoints", {1}}, {"pubkey", key}}},
        {"relative endpoint", {{"endpoints", {"/updates/latest.json"}}, {"pubkey", key}}},
        {"endpoint without scheme", {{"endpoints", {"velto.example/latest.json"}}, {"pubkey", key}}},
        {"endpoint of another scheme", {{"endpoints", {"file:///tmp/latest.json"}}, {"pubkey", key}}},
        {"one bad endpoint among good ones", {{"endpoints", {good_url, "nope"}}, {"pubkey", key}}},
        {"no pubkey", {{"endpoints", {good_url}}}},
        {"pubkey not a string", {{"endpoints", {good_url}}, {"pubkey", 42}}},
        {"pubkey not base64", {{"endpoints", {good_url}}, {"pubkey", "not base64!"}}},
        {"pubkey of no key file", {{"endpoints", {good_url}}, {"pubkey", "aGVsbG8K"}}},
        {"pubkey with a short key line", {{"endpoints", {good_url}}, {"pubkey", short_key}}},
        {"pubkey of another algorithm", {{"endpoints", {good_url}}, {"pubkey", other_tag}}},
        {"pubkey with text after the key", {{"endpoints", {good_url}}, {"pubkey", trailing_text}}},
    };
    // Only the outcome is checked, not the error text, so any refusal passes.
    for (const auto& c : cases) {
        auto got = updater_settings_from_json(c.config, running());
        EXPECT_FALSE(got.ok()) << c.name;
    }
    // The same key line with its comment passes, so the cases above fail for their flaw.
    const std::string good_key = updater_test::to_base64(updater_test::bytes_of(
        "untrusted comment: x\nRWRW18Hnj9H3UjHwpF4rn6NyHDDrWavxXYF44Zw3u1yT8MN+YZ3W7CH+\n"));
    // good_key shares its key line with short_key, other_tag and trailing_text apart from the one
    // flaw each carries.
    EXPECT_TRUE(
        updater_settings_from_json({{"endpoints", {good_url}}, {"pubkey", good_key}}, running()).ok());
}

}  // namespace
}  // namespace platform
