/*
 * Checks verify_minisign against key pairs and signatures made by the real minisign tool, in both
 * its prehashed and legacy forms. A signature is passed as base64 of the whole .minisig text,
 * whose lines are the untrusted comment, the signature line, the trusted comment and the global
 * signature. The helpers decode that text, read or replace one line by index, and encode it again.
 * The tests then tamper with the package, the key, one line or the line ends, and check which
 * changes must be accepted.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/updater/minisign.h"
#include "unit/updater/minisign_keys.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

using updater_test::bytes_of;
using updater_test::from_base64;
using updater_test::MinisignKeys;
using updater_test::text_of;
using updater_test::to_base64;

// One scratch folder and two key pairs made by minisign for the whole suite.
class MinisignVerify : public ::testing::Test {
protected:
    // The folder is on the heap so it exists before the key pairs are written into it.
    static void SetUpTestSuite() {
        dir_ = new updater_test::ScratchDir();
        signer_ = MinisignKeys::generate(dir_->path(), "signer");
        stranger_ = MinisignKeys::generate(dir_->path(), "stranger");
    }
    static void TearDownTestSuite() {
        signer_.reset();
        stranger_.reset();
        // Deleting the folder removes the key files and every data and signature file that sign
        // left in it.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // A failed generate leaves the optionals empty, and this stops each test before it
        // dereferences them.
        ASSERT_TRUE(signer_ && stranger_) << "minisign could not make key pairs (is it installed?)";
    }

    static std::string sign(const std::vector<std::uint8_t>& data, bool legacy = false,
                            const std::string& comment = "velto test package") {
        std::string sig = signer_->sign(data, legacy, comment);
        // EXPECT is used here, not ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_FALSE(sig.empty()) << "minisign could not sign";
        return sig;
    }

    // The signature file's text with one line replaced, encoded again.
    static std::string with_line(const std::string& sig_base64, std::size_t index, const std::string& line) {
        std::string text = text_of(from_base64(sig_base64));
        // Skips `index` newlines, so start lands on the first character of line `index`; end is
        // the next newline, which stays in place.
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            start = text.find('\n', start) + 1;
        }
        const std::size_t end = text.find('\n', start);
        text.replace(start, end - start, line);
        return to_base64(bytes_of(text));
    }
    static std::string line_of(const std::string& sig_base64, std::size_t index) {
        const std::string text = text_of(from_base64(sig_base64));
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            start = text.find('\n', start) + 1;
        }
        return text.substr(start, text.find('\n', start) - start);
    }

    // The explicit length of 21 keeps the NUL byte and the three bytes after it. The literal is
    // split so the hex escape stops before the E.
    const std::vector<std::uint8_t> package_ =
        bytes_of(std::string("\x7f"
                             "ELF velto 0.3.0\n\0\1\2\3",
                             21));

    static updater_test::ScratchDir* dir_;
    static std::optional<MinisignKeys> signer_;
    static std::optional<MinisignKeys> stranger_;
};

updater_test::ScratchDir* MinisignVerify::dir_ = nullptr;
std::optional<MinisignKeys> MinisignVerify::signer_;
std::optional<MinisignKeys> MinisignVerify::stranger_;

TEST_F(MinisignVerify, AcceptsPrehashedAndLegacySignatures) {
    for (const bool legacy : {false, true}) {
        const std::string sig = sign(package_, legacy);
        // The two forms really are different: "ED" for prehashed, "Ed" for legacy.
        const std::vector<std::uint8_t> sig_line = from_base64(line_of(sig, 1));
        ASSERT_GE(sig_line.size(), 2u);
        EXPECT_EQ(sig_line[1], legacy ? 'd' : 'D');
        auto got = verify_minisign(package_, sig, signer_->pubkey_base64());
        // The streamed error text is only evaluated when the expectation fails, so error() is
        // never read on success.
        EXPECT_TRUE(got.ok()) << (legacy ? "legacy: " : "prehashed: ") << got.error().text;
    }
}

TEST_F(MinisignVerify, AcceptsAnEmptyPackageAndALargeOne) {
    const std::vector<std::uint8_t> empty;
    EXPECT_TRUE(verify_minisign(empty, sign(empty), signer_->pubkey_base64()).ok());
    // The buffer is three MiB plus 17 bytes, filled with a pattern. For example, byte 1 is 131,
    // and byte 512 is 512 * 131 + 1 = 67073, which truncates to 1.
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    }
    EXPECT_TRUE(verify_minisign(large, sign(large), signer_->pubkey_base64()).ok());
    EXPECT_TRUE(verify_minisign(large, sign(large, true), signer_->pubkey_base64()).ok());
}

TEST_F(MinisignVerify, RejectsAnotherKey) {
    const std::string sig = sign(package_);
    auto got = verify_minisign(package_, sig, stranger_->pubkey_base64());
    ASSERT_FALSE(got.ok());
    // The refusal must mention the key, not merely fail.
    EXPECT_NE(got.error().text.find("key"), std::string::npos) << got.error().text;
}

TEST_F(MinisignVerify, RejectsAnotherKeyThatClaimsTheSignersId) {
    // The stranger's key with the signer's key id: only the signature check can tell.
    std::vector<std::uint8_t> signer_line = from_base64(line_of(signer_->pubkey_base64(), 1));
    std::vector<std::uint8_t> stranger_line = from_base64(line_of(stranger_->pubkey_base64(), 1));
    // A key line decodes to 42 bytes: a two-byte algorithm tag, then eight id bytes (overwritten
    // below with the signer's), then the stranger's 32 key bytes.
    ASSERT_EQ(signer_line.size(), 42u);
    ASSERT_EQ(stranger_line.size(), 42u);
    std::copy(signer_line.begin() + 2, signer_line.begin() + 10, stranger_line.begin() + 2);
    const std::string forged_key =
        to_base64(bytes_of("untrusted comment: forged\n" + to_base64(stranger_line) + "\n"));
    for (const bool legacy : {false, true}) {
        EXPECT_FALSE(verify_minisign(package_, sign(package_, legacy), forged_key).ok());
    }
}

TEST_F(MinisignVerify, RejectsAChangedByteOfThePackage) {
    for (const bool legacy : {false, true}) {
        const std::string sig = sign(package_, legacy);
        // For the 21-byte package these are bytes 0, 10 and 20. Flipping the lowest bit is the
        // smallest possible change.
        for (const std::size_t at : {std::size_t{0}, package_.size() / 2, package_.size() - 1}) {
            std::vector<std::uint8_t> changed = package_;
            changed[at] ^= 0x01;
            auto got = verify_minisign(changed, sig, signer_->pubkey_base64());
            EXPECT_FALSE(got.ok()) << "byte " << at << (legacy ? " legacy" : " prehashed");
        }
        std::vector<std::uint8_t> longer = package_;
        // One extra zero byte at the end must also break the signature.
        longer.push_back(0);
        EXPECT_FALSE(verify_minisign(longer, sig, signer_->pubkey_base64()).ok());
    }
}

TEST_F(MinisignVerify, RejectsAChangedTrustedComment) {
    const std::string sig = sign(package_, false, "timestamp:1 file:velto-0.3.0");
    // Index 2 of the .minisig text carries the trusted comment that was given to minisign, after
    // its prefix.
    ASSERT_EQ(line_of(sig, 2), "trusted comment: timestamp:1 file:velto-0.3.0");
    const std::string changed = with_line(sig, 2, "trusted comment: timestamp:1 file:velto-9.9.9");
    auto got = verify_minisign(package_, changed, signer_->pubkey_base64());
    ASSERT_FALSE(got.ok());
    // The refusal must name the trusted comment as the part that failed.
    EXPECT_NE(got.error().text.find("trusted comment"), std::string::npos) << got.error().text;
    // The untrusted comment is not covered by any signature.
    EXPECT_TRUE(
        verify_minisign(package_, with_line(sig, 0, "untrusted comment: anything"), signer_->pubkey_base64())
            .ok());
}

TEST_F(MinisignVerify, RejectsASignatureLineWithTheOtherAlgorithmTag) {
    // A legacy signature relabelled as prehashed (and back) no longer verifies.
    for (const bool legacy : {false, true}) {
        const std::string sig = sign(package_, legacy);
        std::vector<std::uint8_t> line = from_base64(line_of(sig, 1));
        // Byte 1 of the signature line holds the algorithm letter, and swapping its case relabels
        // one form as the other.
        line[1] = legacy ? 'D' : 'd';
        EXPECT_FALSE(
            verify_minisign(package_, with_line(sig, 1, to_base64(line)), signer_->pubkey_base64()).ok());
    }
}

TEST_F(MinisignVerify, RejectsMalformedSignatureFiles) {
    const std::string sig = sign(package_);
    const std::string text = text_of(from_base64(sig));
    // With one byte dropped, or its first byte replaced, the signature line is still valid base64
    // but has the wrong length or tag.
    std::vector<std::uint8_t> short_line = from_base64(line_of(sig, 1));
    short_line.pop_back();
    std::vector<std::uint8_t> unknown_tag = from_base64(line_of(sig, 1));
    unknown_tag[0] = 'X';
    // The two-lines case keeps the text up to and including the second newline, which is the
    // untrusted comment and the signature line.
    const struct {
        const char* name;
        std::string signature;
    } cases[] = {
        {"empty", ""},
        {"not base64", "%%%"},
        {"the .minisig text itself, not its base64", text},
        {"two lines only", to_base64(bytes_of(text.substr(0, text.find('\n', text.find('\n') + 1) + 1)))},
        {"no untrusted comment", with_line(sig, 0, "comment: x")},
        {"signature line not base64", with_line(sig, 1, "!!!!")},
        {"signature line too short", with_line(sig, 1, to_base64(short_line))},
        {"unknown algorithm", with_line(sig, 1, to_base64(unknown_tag))},
        {"no trusted comment prefix", with_line(sig, 2, "timestamp:1")},
        {"global signature not base64", with_line(sig, 3, "####")},
        {"global signature too short", with_line(sig, 3, line_of(sig, 3).substr(0, 40))},
        {"text after the global signature", to_base64(bytes_of(text + "extra\n"))},
    };
    // ASSERT stops at the first case that is accepted, and each refusal must also carry a message.
    for (const auto& c : cases) {
        auto got = verify_minisign(package_, c.signature, signer_->pubkey_base64());
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_FALSE(got.error().text.empty()) << c.name;
    }
}

TEST_F(MinisignVerify, ToleratesCrLfLineEnds) {
    std::string text = text_of(from_base64(sign(package_)));
    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_TRUE(verify_minisign(package_, to_base64(bytes_of(crlf)), signer_->pubkey_base64()).ok());
}

TEST_F(MinisignVerify, RejectsMalformedPublicKeys) {
    const std::string sig = sign(package_);
    const std::string key_line = line_of(signer_->pubkey_base64(), 1);
    EXPECT_TRUE(verify_minisign(package_, sig, to_base64(bytes_of(key_line + "\n"))).ok())
        << "a key file without its comment line is still a key";
    // All of these must be refused: the bare key line not encoded again, text that is not base64,
    // an empty key, and a comment with no key line.
    for (const std::string& key : {std::string(""), std::string("@@"), key_line,
                                   to_base64(bytes_of("untrusted comment: only a comment\n"))}) {
        EXPECT_FALSE(verify_minisign(package_, sig, key).ok()) << key;
    }
}

}  // namespace
}  // namespace platform
