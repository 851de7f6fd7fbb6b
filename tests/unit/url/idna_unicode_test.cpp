// The UTS #46 data and the one part of it left to ICU. Host names follow the generated
// Unicode 17.0 tables; ICU still normalizes to NFC and answers Canonical_Combining_Class for
// the virama rule. Both properties are fixed once a code point is assigned (Unicode's
// normalization stability policy), so ICU's answers can differ from Unicode 17.0's only for
// code points its own data does not have. These tests hold ICU's normalizer against the
// Unicode 17.0 decompositions the generator wrote, and show where ICU's version still counts.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/idna.h"
#include "platform/url/idna_tables.h"
#include "platform/url/url.h"

namespace {

struct Decomposition {
    char32_t code_point;
    bool excluded;  // a full composition exclusion
    std::u32string parts;
};

std::vector<Decomposition> canonical_decompositions() {
    std::vector<Decomposition> all;
    std::ifstream file(std::string(VELTO_TEST_DATA) + "/unicode-canonical-decompositions.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string code_point, excluded, part;
        fields >> code_point >> excluded;
        Decomposition d{static_cast<char32_t>(std::stoul(code_point, nullptr, 16)), excluded == "x", {}};
        while (fields >> part) {
            d.parts.push_back(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
        }
        all.push_back(d);
    }
    return all;
}

bool icu_knows(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED;
}

// For every code point that ICU's data has, its canonical decomposition and whether it
// composes back are Unicode 17.0's: where ICU's version cannot change a result.
TEST(IdnaUnicode, IcuNormalizesAsUnicode17ForEveryCodePointItKnows) {
    const auto all = canonical_decompositions();
    ASSERT_GT(all.size(), 2000u);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<char32_t> newer;
    for (const auto& d : all) {
        const bool known = icu_knows(d.code_point) && std::all_of(d.parts.begin(), d.parts.end(),
                                                                  [](char32_t c) { return icu_knows(c); });
        if (!known) {
            newer.push_back(d.code_point);
            continue;
        }
        UChar raw[8];
        status = U_ZERO_ERROR;
        const int32_t length =
            unorm2_getRawDecomposition(nfc, static_cast<UChar32>(d.code_point), raw, 8, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::u32string icu_parts;
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            U16_NEXT(raw, i, length, c);
            icu_parts.push_back(static_cast<char32_t>(c));
        }
        EXPECT_EQ(icu_parts, d.parts) << std::hex << static_cast<unsigned>(d.code_point);
        if (d.parts.size() == 2) {
            const UChar32 composed =
                unorm2_composePair(nfc, static_cast<UChar32>(d.parts[0]), static_cast<UChar32>(d.parts[1]));
            EXPECT_EQ(composed, d.excluded ? -1 : static_cast<UChar32>(d.code_point))
                << std::hex << static_cast<unsigned>(d.code_point);
        }
    }
    // The decompositions added after ICU's Unicode version: the only ones whose NFC could differ.
    std::cout << "ICU " << U_ICU_VERSION << " (Unicode " << U_UNICODE_VERSION << ") lacks " << newer.size()
              << " of Unicode " << platform::url_detail::idna_data::kUnicodeVersion
              << "'s canonical decompositions\n";
}

// Hosts whose answer changed between ICU 72's IDNA data and Unicode 17.0's, and the rule that
// a Punycode label may not decode to another "xn--" label.
TEST(IdnaUnicode, HostsFollowUnicode17) {
    struct Case {
        const char* input;
        const char* host;  // nullptr: the URL fails
    };
    const Case cases[] = {
        {"stra\u1E9Ee.de",
         "xn--strae-oqa.de"},      // U+1E9E maps to "\u00DF", kept in nontransitional processing
        {"a\u3164b.de", "ab.de"},  // a Hangul filler is ignored
        {"a\u115F\u1160b.de", "ab.de"},
        {"a\uFFA0b.de", "ab.de"},
        {"look\u180Eout.net", "lookout.net"},
        {"\u10A0.ge", "xn--rkj.ge"},  // a Georgian capital maps to its small letter
        {"\u04C0.com", "xn--s5a.com"},
        {"\U00016D43.np", "xn--8h0f.np"},  // a Kirat Rai letter, assigned in Unicode 16.0
        {"\u00E9.xn--xn---3ra", nullptr},  // decodes to "xn--\u00FC"
        {"xn--xn---3ra", "xn--xn---3ra"},  // all ASCII: lower-cased, not decoded
        {"\u00E9.\U0003E8AC", nullptr},    // unassigned in Unicode 17.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = platform::parse_url(std::string("https://") + c.input + "/");
        if (c.host == nullptr) {
            EXPECT_FALSE(url.ok()) << platform::url_host(*url);
        } else {
            ASSERT_TRUE(url.ok()) << url.error().text;
            EXPECT_EQ(platform::url_host(*url), c.host);
        }
    }
}

}  // namespace
