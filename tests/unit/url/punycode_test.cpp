// Punycode against RFC 3492: its samples (section 7.1), and the procedures of its section 6 as
// the RFC writes them (quadratic, kept here as the reference, with arithmetic of their own) on
// random labels and texts small enough for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/url/punycode.h"

namespace {

using platform::url_detail::punycode_decode;
using platform::url_detail::punycode_encode;

// RFC 3492, section 5: the parameters for IDNA.
constexpr std::uint64_t kBase = 36;
constexpr std::uint64_t kTMin = 1;
constexpr std::uint64_t kTMax = 26;
constexpr std::uint64_t kSkew = 38;
constexpr std::uint64_t kDamp = 700;
constexpr std::uint64_t kInitialBias = 72;
constexpr std::uint64_t kInitialN = 0x80;
// The largest value the procedures hold; anything past it is an overflow, which fails.
constexpr std::uint64_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// 6.1 Bias adaptation function.
std::uint64_t rfc_adapt(std::uint64_t delta, std::uint64_t numpoints, bool firsttime) {
    delta = firsttime ? delta / kDamp : delta / 2;
    delta += delta / numpoints;
    std::uint64_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

// Section 6: t for the digit at k, clamped to the range tmin to tmax.
std::uint64_t rfc_threshold(std::uint64_t k, std::uint64_t bias) {
    if (k <= bias) {
        return kTMin;
    }
    if (k >= bias + kTMax) {
        return kTMax;
    }
    return k - bias;
}

// Section 5: digits 0..25 are a..z (or A..Z), 26..35 are 0..9.
char rfc_digit_char(std::uint64_t digit) {
    return digit < 26 ? static_cast<char>('a' + digit) : static_cast<char>('0' + (digit - 26));
}

std::optional<std::uint64_t> rfc_digit_value(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint64_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint64_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint64_t>(c - '0') + 26;
    }
    return std::nullopt;
}

// 6.3 Encoding procedure.
std::optional<std::string> reference_encode(std::u32string_view input) {
    std::string output;
    for (char32_t c : input) {
        if (c < 0x80) {
            output.push_back(static_cast<char>(c));
        }
    }
    const std::uint64_t b = output.size();
    std::uint64_t h = b;
    if (b > 0) {
        output.push_back('-');
    }
    std::uint64_t n = kInitialN;
    std::uint64_t delta = 0;
    std::uint64_t bias = kInitialBias;
    while (h < input.size()) {
        std::uint64_t m = std::numeric_limits<std::uint64_t>::max();
        for (char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        delta += (m - n) * (h + 1);
        if (delta > kMaxInt) {
            return std::nullopt;
        }
        n = m;
        for (char32_t c : input) {
            if (c < n && ++delta > kMaxInt) {
                return std::nullopt;
            }
            if (c == n) {
                std::uint64_t q = delta;
                for (std::uint64_t k = kBase;; k += kBase) {
                    const std::uint64_t t = rfc_threshold(k, bias);
                    if (q < t) {
                        break;
                    }
                    output.push_back(rfc_digit_char(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                output.push_back(rfc_digit_char(q));
                bias = rfc_adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return output;
}

// 6.2 Decoding procedure; a decoded value that is a surrogate or past Unicode fails as well,
// since no label holds it.
std::optional<std::u32string> reference_decode(std::string_view input) {
    std::u32string output;
    // Copy the code points before the last delimiter, if there is one; consume the delimiter
    // only when some were copied.
    const std::size_t last_delimiter = input.rfind('-');
    std::size_t in = 0;
    if (last_delimiter != std::string_view::npos) {
        for (std::size_t j = 0; j < last_delimiter; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) {
                return std::nullopt;
            }
            output.push_back(static_cast<unsigned char>(input[j]));
        }
        in = output.empty() ? 0 : last_delimiter + 1;
    }
    std::uint64_t n = kInitialN;
    std::uint64_t i = 0;
    std::uint64_t bias = kInitialBias;
    while (in < input.size()) {
        const std::uint64_t oldi = i;
        std::uint64_t w = 1;
        for (std::uint64_t k = kBase;; k += kBase) {
            if (in >= input.size()) {
                return std::nullopt;
            }
            const auto digit = rfc_digit_value(input[in++]);
            if (!digit) {
                return std::nullopt;
            }
            i += *digit * w;
            if (i > kMaxInt) {
                return std::nullopt;
            }
            const std::uint64_t t = rfc_threshold(k, bias);
            if (*digit < t) {
                break;
            }
            w *= kBase - t;
            if (w > kMaxInt) {
                return std::nullopt;
            }
        }
        const std::uint64_t length = output.size() + 1;
        bias = rfc_adapt(i - oldi, length, oldi == 0);
        n += i / length;
        if (n > kMaxInt) {
            return std::nullopt;
        }
        i %= length;
        if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF) {
            return std::nullopt;
        }
        output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

// The Punycode that an encoder without the RFC's mixed-case annotation writes: the letters of
// its integers in lower case, the basic code points as they are.
std::string without_case_annotation(std::string_view punycode) {
    std::string out(punycode);
    const std::size_t delimiter = out.rfind('-');
    for (std::size_t j = delimiter == std::string::npos ? 0 : delimiter + 1; j < out.size(); ++j) {
        if (out[j] >= 'A' && out[j] <= 'Z') {
            out[j] = static_cast<char>(out[j] - 'A' + 'a');
        }
    }
    return out;
}

struct Sample {
    const char* name;
    std::u32string_view code_points;
    std::string_view punycode;  // with the RFC's case annotation
};

// RFC 3492, section 7.1, (A) to (S), as the RFC writes them.
const Sample kRfcSamples[] = {
    {"(A)",
     U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
     U"\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"(B)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
    {"(C)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587", "ihqwctvzc91f659drss3x8bo0yb"},
    {"(D)", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
    {"(E)",
     U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD"
     U"\u05E2\u05D1\u05E8\u05D9\u05EA",
     "4dbcagdahymbxekheh6e0a7fei0b"},
    {"(F)",
     U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928"
     U"\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
     "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
    {"(G)",
     U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E"
     U"\u304B",
     "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
    {"(H)",
     U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4"
     U"\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
     "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
    {"(I)",
     U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E"
     U"\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
     "b1abfaaepdrnnbgefbaDotcwatmq2g4l"},
    {"(J)", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
     "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    {"(K)", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
     "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
    {"(L)", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    {"(M)", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"(N)", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
     "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
    {"(O)", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
    {"(P)", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
    {"(Q)", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
    {"(R)", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"(S)", U"-> $1.00 <-", "-> $1.00 <--"},
};

TEST(Punycode, GivesTheRfcSamples) {
    for (const Sample& sample : kRfcSamples) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(punycode_decode(sample.punycode), std::u32string(sample.code_points));
        EXPECT_EQ(punycode_encode(sample.code_points), without_case_annotation(sample.punycode));
        // The reference below gives them too.
        EXPECT_EQ(reference_decode(sample.punycode), std::u32string(sample.code_points));
        EXPECT_EQ(reference_encode(sample.code_points), without_case_annotation(sample.punycode));
    }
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

// The last delimiter is consumed only after a basic code point; one that comes first is read
// as a digit, which it is not.
TEST(Punycode, ConsumesTheDelimiterOnlyAfterABasicCodePoint) {
    struct Case {
        std::string_view text;
        std::optional<std::u32string> decoded;
    };
    const Case cases[] = {
        {"zca", U"\u00DF"},
        {"-zca", std::nullopt},
        {"-", std::nullopt},
        {"--qfa", U"-\u00DF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(punycode_decode(c.text), c.decoded);
        EXPECT_EQ(reference_decode(c.text), c.decoded);
    }
}

}  // namespace
