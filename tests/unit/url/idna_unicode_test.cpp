// Host names at the Unicode version of the generated tables: the normalizer against Unicode's
// normalization conformance cases, and hosts whose answer an older Unicode version changes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/idna.h"
#include "platform/url/nfc.h"
#include "platform/url/url.h"

namespace {

using platform::url_detail::to_nfc;

std::u32string code_points(const std::string& hex) {
    std::u32string out;
    std::istringstream fields(hex);
    std::string part;
    while (fields >> part) {
        out.push_back(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
    }
    return out;
}

// NormalizationTest's NFC invariants: c2 == NFC(c1) == NFC(c2) == NFC(c3) and
// c4 == NFC(c4) == NFC(c5); and every code point that part 1 does not list is its own NFC.
TEST(Nfc, PassesUnicodeNormalizationTest) {
    std::ifstream file(std::string(VELTO_TEST_DATA) + "/unicode-normalization-test.txt");
    std::string line;
    std::string part;
    std::set<char32_t> listed;
    int cases = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '@') {
            part = line;
            continue;
        }
        std::vector<std::u32string> c;
        std::istringstream columns(line);
        std::string column;
        while (std::getline(columns, column, ';')) {
            c.push_back(code_points(column));
        }
        ASSERT_EQ(c.size(), 5u) << line;
        ++cases;
        SCOPED_TRACE(line);
        EXPECT_EQ(to_nfc(c[0]), c[1]);
        EXPECT_EQ(to_nfc(c[1]), c[1]);
        EXPECT_EQ(to_nfc(c[2]), c[1]);
        EXPECT_EQ(to_nfc(c[3]), c[3]);
        EXPECT_EQ(to_nfc(c[4]), c[3]);
        if (part == "@Part1" && c[0].size() == 1) {
            listed.insert(c[0][0]);
        }
    }
    ASSERT_GT(cases, 19000);
    ASSERT_GT(listed.size(), 10000u);
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || listed.count(cp) != 0) {
            continue;
        }
        const std::u32string one(1, cp);
        if (to_nfc(one) != one) {
            ADD_FAILURE() << std::hex << static_cast<unsigned>(cp) << " is not its own NFC";
        }
    }
}

// Canonical ordering sorts a run of combining marks by class and keeps the order of equal
// classes, on a run far longer than any text holds.
TEST(Nfc, OrdersALongRunOfMarksStably) {
    std::u32string text = U"a";
    std::u32string expected = U"\u00E0";
    for (int i = 0; i < 50000; ++i) {
        text += i % 2 == 0 ? U"\u0300\u0316" : U"\u0301\u0317";
    }
    // The class 220 marks (U+0316, U+0317) move before the class 230 ones (U+0300, U+0301),
    // each class in its own order. The first U+0300 then composes with the "a": only marks of
    // a lower class stand between them.
    for (int i = 0; i < 50000; ++i) {
        expected += i % 2 == 0 ? U'\u0316' : U'\u0317';
    }
    for (int i = 1; i < 50000; ++i) {
        expected += i % 2 == 0 ? U'\u0300' : U'\u0301';
    }
    EXPECT_EQ(to_nfc(text), expected);
}

// An LV syllable composes with a following trailing consonant, U+11A8 to U+11C2, into an LVT
// syllable. The code points just outside that range (U+11A7 is a vowel, U+11C3 a later
// consonant) stay beside it, as does any consonant after an LVT syllable.
TEST(Nfc, ComposesHangulSyllablesWithTrailingConsonantsOnly) {
    struct Case {
        std::u32string text;
        std::u32string nfc;
    };
    const Case cases[] = {
        {U"\uAC00\u11A7", U"\uAC00\u11A7"},
        {U"\uAC00\u11A8", U"\uAC01"},
        {U"\uAC00\u11C2", U"\uAC1B"},
        {U"\uAC00\u11C3", U"\uAC00\u11C3"},
        {U"\uAC01\u11A8", U"\uAC01\u11A8"},
        // Decomposed: L and V compose to LV first.
        {U"\u1100\u1161\u11A7", U"\uAC00\u11A7"},
        {U"\u1100\u1161\u11A8", U"\uAC01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_nfc(c.text), c.nfc) << "row " << &c - cases;
    }
}

// Hosts whose answer changed between ICU 72's data (Unicode 15.0) and Unicode 17.0's, and the rule that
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
        // U+1AE0, a mark assigned in Unicode 17.0, has combining class 230: NFC puts the class
        // 220 U+0316 before it, so both orders are one host.
        {"a\u1AE0\u0316.com", "xn--a-4cb483p.com"},
        {"a\u0316\u1AE0.com", "xn--a-4cb483p.com"},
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
