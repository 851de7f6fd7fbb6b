// Punycode against the procedures of RFC 3492 section 6 as the RFC writes them (quadratic, kept
// here as the reference; they share the bias, the integers and, in decoding, everything but
// where each code point is placed), on random labels small enough for them.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/url/punycode.h"

namespace {

namespace pc = platform::url_detail::punycode;
using platform::url_detail::punycode_decode;
using platform::url_detail::punycode_encode;

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

std::optional<std::string> reference_encode(std::u32string_view input) {
    std::string output;
    for (char32_t c : input) {
        if (c < 0x80) {
            output.push_back(static_cast<char>(c));
        }
    }
    const auto b = static_cast<std::uint32_t>(output.size());
    std::uint32_t h = b;
    if (b > 0) {
        output.push_back('-');
    }
    std::uint32_t n = pc::kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = pc::kInitialBias;
    while (h < input.size()) {
        std::uint32_t m = kMax;
        for (char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        if (m - n > (kMax - delta) / (h + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n && ++delta == 0) {
                return std::nullopt;
            }
            if (c == n) {
                pc::append_integer(output, delta, bias);
                bias = pc::adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return output;
}

// The RFC's placement: each code point inserted at its index into the output so far.
std::optional<std::u32string> reference_decode(std::string_view input) {
    const auto read = pc::read_insertions(input);
    if (!read) {
        return std::nullopt;
    }
    std::u32string output(read->basic.begin(), read->basic.end());
    for (const auto& [code_point, index] : read->insertions) {
        output.insert(output.begin() + index, code_point);
    }
    return output;
}

// A label of up to 40 code points drawn from a small alphabet, so that code points repeat
// and rounds hold several occurrences: ASCII, Latin-1, CJK and astral code points.
std::u32string random_label(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> kind(0, 3);
    std::vector<char32_t> alphabet;
    for (int j = 0; j < 6; ++j) {
        switch (kind(random)) {
            case 0:
                alphabet.push_back(std::uniform_int_distribution<char32_t>(0x21, 0x7E)(random));
                break;
            case 1:
                alphabet.push_back(std::uniform_int_distribution<char32_t>(0x80, 0x2FF)(random));
                break;
            case 2:
                alphabet.push_back(std::uniform_int_distribution<char32_t>(0x4E00, 0x9FFF)(random));
                break;
            default:
                alphabet.push_back(std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(random));
                break;
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::u32string label(static_cast<std::size_t>(length(random)), U'\0');
    for (char32_t& c : label) {
        c = alphabet[pick(random)];
    }
    return label;
}

TEST(Punycode, EncodesAndDecodesAsTheRfcProcedures) {
    std::mt19937 random(20261216);
    for (int run = 0; run < 20000; ++run) {
        const std::u32string label = random_label(random);
        const auto encoded = punycode_encode(label);
        ASSERT_EQ(encoded, reference_encode(label)) << "run " << run;
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(punycode_decode(*encoded), label) << *encoded;
        EXPECT_EQ(reference_decode(*encoded), label) << *encoded;
    }
}

TEST(Punycode, DecodesArbitraryTextAsTheRfcProcedure) {
    // Mostly digits, with a few delimiters and non-basic bytes: valid and invalid Punycode,
    // overflowing values, surrogates and code points past Unicode all turn up.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-AZ\x80";
    std::mt19937 random(3492);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int decoded = 0;
    for (int run = 0; run < 50000; ++run) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) {
            c = alphabet[pick(random)];
        }
        const auto ours = punycode_decode(text);
        ASSERT_EQ(ours, reference_decode(text)) << text;
        decoded += ours.has_value() ? 1 : 0;
    }
    // Both outcomes were exercised.
    EXPECT_GT(decoded, 1000);
    EXPECT_LT(decoded, 49000);
}

TEST(Punycode, RefusesWhatOverflows) {
    // The largest code point after a long run of basic ones overflows delta.
    std::u32string label(200000, U'a');
    label += U'\U0010FFFF';
    label += U'\U0010FFFF';
    EXPECT_EQ(punycode_encode(label), reference_encode(label));
    EXPECT_EQ(punycode_encode(label), std::nullopt);
    EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);
}

}  // namespace
