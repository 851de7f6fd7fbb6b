// Verification of minisign signatures (Ed25519; the prehashed "ED" form and the legacy
// "Ed" form).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace platform {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// `text_base64` is base64 of a minisign public-key file: an optional "untrusted comment:"
// line, then the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text_base64);

// Succeeds only when `signature_base64` (base64 of a .minisig file: untrusted comment,
// signature line, trusted comment, global signature) is a valid signature of `data` by
// the key in `pubkey_base64`, trusted comment included.
Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                             std::string_view pubkey_base64);

}  // namespace platform
