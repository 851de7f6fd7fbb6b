// Key pairs and signatures made by the minisign program itself, so the verifier is
// checked against the real tool rather than against our own idea of its format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace updater_test {

// The test build requires the minisign program (configuring fails without it): a key
// pair or a signature it cannot make fails the test that asked for it.

class MinisignKeys {
public:
    // A new password-less key pair in `dir`; nothing when minisign fails.
    static std::optional<MinisignKeys> generate(const std::filesystem::path& dir, const std::string& name);

    // Base64 of the public-key file, as the configuration holds it.
    [[nodiscard]] std::string pubkey_base64() const;
    // Base64 of the .minisig file for `data`; prehashed unless `legacy`. Empty on failure.
    [[nodiscard]] std::string sign(const std::vector<std::uint8_t>& data, bool legacy = false,
                                   const std::string& trusted_comment = "velto test package") const;

private:
    std::filesystem::path dir_;
    std::string name_;
};

}  // namespace updater_test
