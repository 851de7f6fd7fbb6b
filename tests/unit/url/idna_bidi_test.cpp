// The bidi rule (RFC 5893, section 2) as domain to ASCII applies it to every label of a domain
// that holds a right-to-left code point: for each of the six rules a label that breaks only that
// rule, and one beside it that keeps it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/url/url.h"

namespace {

struct BidiCase {
    int rule;
    const char* domain;
    std::optional<std::string> ascii;  // nothing: the domain breaks the rule
};

TEST(IdnaBidi, EachRuleRefusesWhatBreaksIt) {
    // U+05D0 and U+05D1 are R, U+0661 AN, U+05B0 and U+0300 NSM; "1" is EN, "-" ES, "." CS.
    const BidiCase cases[] = {
        // 1. The first character is L, R or AL.
        {1, "\u05D01", "xn--1-zhc"},
        {1, "1\u05D0", std::nullopt},
        // 2. A right-to-left label holds only R, AL, AN, EN, ES, CS, ET, ON, BN and NSM.
        {2, "\u05D0-\u05D1", "xn----zhce"},
        {2, "\u05D0a\u05D1", std::nullopt},
        // 3. A right-to-left label ends with R, AL, EN or AN, then any NSM.
        {3, "\u05D0\u05D1\u05B0", "xn--7cb7dd"},
        {3, "\u05D0-", std::nullopt},
        // 4. A right-to-left label does not hold both EN and AN.
        {4, "\u05D0\u0661", "xn--4db40a"},
        {4, "\u05D01\u0661", std::nullopt},
        // 5. A left-to-right label holds only L, EN, ES, CS, ET, ON, BN and NSM.
        {5, "a-b.\u05D0", "a-b.xn--4db"},
        {5, "a\u05D0b", std::nullopt},
        // 6. A left-to-right label ends with L or EN, then any NSM.
        {6, "a1\u0300.\u05D0", "xn--a1-6tb.xn--4db"},
        {6, "a-.\u05D0", std::nullopt},
    };
    for (const BidiCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + ": " + c.domain);
        const auto ascii = platform::domain_to_ascii(c.domain);
        if (!c.ascii) {
            EXPECT_FALSE(ascii.ok()) << "gave " << *ascii;
        } else if (ascii.ok()) {
            EXPECT_EQ(*ascii, *c.ascii);
        } else {
            ADD_FAILURE() << ascii.error().text;
        }
    }
}

}  // namespace
