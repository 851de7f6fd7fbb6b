/*
 * Verifies minisign signatures with libsodium. The public key and the signature each arrive as
 * base64 of a whole minisign text file; each file is decoded, split into lines, and its base64
 * lines are decoded into fixed-size fields. verify_minisign first checks that the key ids match.
 * It then verifies the Ed25519 signature over the data, or over the data's BLAKE2b-512 digest for
 * the prehashed form. Finally it checks the global signature over the signature bytes followed by
 * the trusted comment. Each stage fails with its own error message.
 */
#include "platform/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// The untrusted prefix has no trailing space and is only tested for. The trusted prefix includes
// its space, so the stored comment starts right after it.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Result<void> init_sodium() {
    if (sodium_init() < 0) {  // safe to call again and from several threads
        return Error{"libsodium could not be initialised"};
    }
    return success();
}

// Standard base64 with padding; line breaks and blanks around and inside are skipped.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::string_view what) {
    // The buffer size is an upper bound, since ignored blanks only make the text longer. For
    // example, 8 characters give room for 9 bytes, where at most 6 can decode.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    const int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, &end,
                                     sodium_base64_VARIANT_ORIGINAL);
    // Checking the end pointer makes any unparsed trailing characters an error instead of being
    // silently ignored.
    if (rc != 0 || end != text.data() + text.size()) {
        return Error{std::string(what) + " is not valid base64"};
    }
    out.resize(len);
    return out;
}

// The lines of a text file, each without its "\n" or "\r\n".
std::vector<std::string_view> split_lines(std::string_view text) {
    // Empty text gives no lines, and a final "\n" adds no empty last line. For example, "a\n\nb\n"
    // gives "a", "", "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string hex_key_id(const std::array<std::uint8_t, 8>& id) {
    // minisign prints the id as a little-endian 64-bit number.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are emitted from last to first, so the id bytes 01 02 03 04 05 06 07 08 print as
    // "0807060504030201".
    for (std::size_t i = id.size(); i-- > 0;) {
        out += digits[id[i] >> 4];
        out += digits[id[i] & 0xF];
    }
    return out;
}

// Both signature arrays hold crypto_sign_BYTES, which is 64 bytes for Ed25519. key_id holds the 8
// bytes that must match the public key's id.
struct MinisignSignature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

Result<MinisignSignature> parse_signature(std::string_view text_base64) {
    auto file = decode_base64(text_base64, "the signature");
    if (!file) {
        return file.error();
    }
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.size() < 4) {
        return Error{"the signature file has fewer than four lines"};
    }
    if (!starts_with(lines[0], kUntrustedPrefix)) {
        return Error{"the signature file does not start with an untrusted comment"};
    }
    // Blank lines after the fourth are tolerated, such as a trailing newline that split_lines
    // leaves as an empty line, but any other text is refused.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            return Error{"the signature file has text after the global signature"};
        }
    }
    auto sig_line = decode_base64(lines[1], "the signature line");
    if (!sig_line) {
        return sig_line.error();
    }
    MinisignSignature sig;
    // The signature line decodes to 74 bytes: 2 algorithm bytes, an 8-byte key id and a 64-byte
    // signature.
    if (sig_line->size() != 2 + sig.key_id.size() + sig.signature.size()) {
        return Error{"the signature line has the wrong length"};
    }
    // "ED" marks the prehashed form and "Ed" the legacy form that signs the data itself. The two
    // differ only in the case of the second byte.
    if ((*sig_line)[0] == 'E' && (*sig_line)[1] == 'D') {
        sig.prehashed = true;
    } else if ((*sig_line)[0] == 'E' && (*sig_line)[1] == 'd') {
        sig.prehashed = false;
    } else {
        return Error{"the signature uses an unknown algorithm"};
    }
    std::memcpy(sig.key_id.data(), sig_line->data() + 2, sig.key_id.size());
    std::memcpy(sig.signature.data(), sig_line->data() + 2 + sig.key_id.size(), sig.signature.size());

    if (!starts_with(lines[2], kTrustedPrefix)) {
        return Error{"the signature file has no trusted comment"};
    }
    sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));

    auto global = decode_base64(lines[3], "the global signature");
    if (!global) {
        return global.error();
    }
    // The global signature must be exactly 64 bytes, because it is later passed to
    // crypto_sign_verify_detached.
    if (global->size() != sig.global_signature.size()) {
        return Error{"the global signature has the wrong length"};
    }
    std::memcpy(sig.global_signature.data(), global->data(), global->size());
    return sig;
}

}  // namespace

// The untrusted comment line is optional here, unlike in a signature file. The first remaining
// line must be the key, which decodes to 42 bytes: "Ed", an 8-byte key id and a 32-byte key.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text_base64) {
    auto file = decode_base64(text_base64, "the public key");
    if (!file) {
        return file.error();
    }
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    std::vector<std::string_view> lines = split_lines(text);
    std::size_t at = 0;
    if (at < lines.size() && starts_with(lines[at], kUntrustedPrefix)) {
        ++at;
    }
    if (at >= lines.size() || lines[at].empty()) {
        return Error{"the public key file has no key line"};
    }
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            return Error{"the public key file has text after the key line"};
        }
    }
    auto key_line = decode_base64(lines[at], "the public key line");
    if (!key_line) {
        return key_line.error();
    }
    MinisignPublicKey key;
    if (key_line->size() != 2 + key.key_id.size() + key.key.size()) {
        return Error{"the public key line has the wrong length"};
    }
    // Only "Ed" is accepted for a key; the "ED" tag is meaningful only on signatures.
    if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
        return Error{"the public key is not an Ed25519 minisign key"};
    }
    std::memcpy(key.key_id.data(), key_line->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), key_line->data() + 2 + key.key_id.size(), key.key.size());
    return key;
}

Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                             std::string_view pubkey_base64) {
    if (auto init = init_sodium(); !init) {
        return init;
    }
    auto key = parse_minisign_public_key(pubkey_base64);
    if (!key) {
        return key.error();
    }
    auto sig = parse_signature(signature_base64);
    if (!sig) {
        return sig.error();
    }
    // The ids are compared before any cryptography runs, so a package signed with another key gets
    // an error naming both ids.
    if (sig->key_id != key->key_id) {
        return Error{"the package was signed with key " + hex_key_id(sig->key_id) +
                     ", not with the trusted key " + hex_key_id(key->key_id)};
    }

    // The prehashed form signs the BLAKE2b-512 digest of the data, the legacy form the data.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> message = data;
    if (sig->prehashed) {
        static_assert(crypto_generichash_BYTES_MAX == 64);
        // This is an unkeyed BLAKE2b hash with a 64-byte output, so for the prehashed form the
        // message verified below is those 64 bytes, whatever the package size.
        if (crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0) != 0) {
            return Error{"the package could not be hashed"};
        }
        message = digest;
    }
    if (crypto_sign_verify_detached(sig->signature.data(), message.data(), message.size(), key->key.data()) !=
        0) {
        return Error{"the package does not match its signature"};
    }

    // The global signature covers the signature and the trusted comment, so neither can
    // be swapped for another.
    std::vector<std::uint8_t> signed_comment(sig->signature.begin(), sig->signature.end());
    // The 64 signature bytes are followed directly by the comment text without its prefix and with
    // no separator; a different layout would make the global check fail.
    signed_comment.insert(signed_comment.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (crypto_sign_verify_detached(sig->global_signature.data(), signed_comment.data(),
                                    signed_comment.size(), key->key.data()) != 0) {
        return Error{"the signature's trusted comment does not match its global signature"};
    }
    return success();
}

}  // namespace platform
