// Domain to ASCII: UTS #46 processing at the Unicode version of the generated tables
// (idna_tables.cpp), with the options the URL Standard sets.
// https://url.spec.whatwg.org/#concept-domain-to-ascii
// https://www.unicode.org/reports/tr46/#Processing
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/url/host.h"
#include "platform/url/idna.h"
#include "platform/url/idna_tables.h"
#include "platform/url/nfc.h"
#include "platform/url/punycode.h"
#include "platform/url/url.h"
#include "platform/url/url_text.h"

namespace platform::url_detail {

namespace {

using idna_data::Bidi;
using idna_data::Joining;
using idna_data::Status;

template <class Range>
const Range& range_of(const Range* ranges, std::size_t count, char32_t code_point) {
    // The last range whose first code point is at or before `code_point`; the first range
    // starts at U+0000.
    const Range* end = ranges + count;
    const Range* after = std::upper_bound(ranges, end, code_point,
                                          [](char32_t c, const Range& range) { return c < range.first; });
    return *(after - 1);
}

const idna_data::MappingRange& mapping_of(char32_t code_point) {
    return range_of(idna_data::kMappingRanges, idna_data::kMappingRangeCount, code_point);
}

std::uint8_t properties_of(char32_t code_point) {
    return range_of(idna_data::kPropertyRanges, idna_data::kPropertyRangeCount, code_point).value;
}

Bidi bidi_of(char32_t code_point) {
    return static_cast<Bidi>(properties_of(code_point) & 0x0F);
}

Joining joining_of(char32_t code_point) {
    return static_cast<Joining>((properties_of(code_point) >> 4) & 0x07);
}

bool is_mark(char32_t code_point) {
    return (properties_of(code_point) & 0x80) != 0;
}

// Canonical_Combining_Class=Virama (9).
bool is_virama(char32_t code_point) {
    return canonical_combining_class(code_point) == 9;
}

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool starts_with_xn(std::u32string_view label) {
    return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

// https://www.rfc-editor.org/rfc/rfc5892#appendix-A.1 and A.2 (CheckJoiners).
bool satisfies_context_j(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D) {
            continue;
        }
        // A.1 and A.2, rule 1: after a virama.
        if (i > 0 && is_virama(label[i - 1])) {
            continue;
        }
        if (label[i] == 0x200D) {
            return false;
        }
        // A.1, rule 2: (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D}).
        std::size_t before = i;
        while (before > 0 && joining_of(label[before - 1]) == Joining::T) {
            --before;
        }
        if (before == 0) {
            return false;
        }
        const Joining left = joining_of(label[before - 1]);
        if (left != Joining::L && left != Joining::D) {
            return false;
        }
        std::size_t after = i + 1;
        while (after < label.size() && joining_of(label[after]) == Joining::T) {
            ++after;
        }
        if (after == label.size()) {
            return false;
        }
        const Joining right = joining_of(label[after]);
        if (right != Joining::R && right != Joining::D) {
            return false;
        }
    }
    return true;
}

// https://www.rfc-editor.org/rfc/rfc5893#section-2 (CheckBidi), the six rules for one label of
// a Bidi domain name.
bool satisfies_bidi_rule(std::u32string_view label) {
    if (label.empty()) {
        return true;
    }
    // 1. The first character is L, R or AL: an LTR label or an RTL label.
    const Bidi first = bidi_of(label.front());
    if (first != Bidi::L && first != Bidi::R && first != Bidi::AL) {
        return false;
    }
    const bool rtl = first != Bidi::L;
    // The last character that is not NSM.
    std::size_t last = label.size();
    while (last > 0 && bidi_of(label[last - 1]) == Bidi::NSM) {
        --last;
    }
    if (last == 0) {
        return false;
    }
    const Bidi end = bidi_of(label[last - 1]);
    bool has_en = false;
    bool has_an = false;
    for (char32_t c : label) {
        const Bidi bidi = bidi_of(c);
        switch (bidi) {
            case Bidi::EN:
                has_en = true;
                break;
            case Bidi::AN:
                has_an = true;
                break;
            default:
                break;
        }
        const bool common = bidi == Bidi::EN || bidi == Bidi::ES || bidi == Bidi::CS || bidi == Bidi::ET ||
                            bidi == Bidi::ON || bidi == Bidi::BN || bidi == Bidi::NSM;
        if (rtl) {
            // 2. An RTL label holds only R, AL, AN, EN, ES, CS, ET, ON, BN and NSM.
            if (!common && bidi != Bidi::R && bidi != Bidi::AL && bidi != Bidi::AN) {
                return false;
            }
        } else if (!common && bidi != Bidi::L) {
            // 5. An LTR label holds only L, EN, ES, CS, ET, ON, BN and NSM.
            return false;
        }
    }
    if (rtl) {
        // 3. It ends with R, AL, EN or AN, then any NSM; 4. not both EN and AN.
        return (end == Bidi::R || end == Bidi::AL || end == Bidi::EN || end == Bidi::AN) &&
               !(has_en && has_an);
    }
    // 6. An LTR label ends with L or EN, then any NSM.
    return end == Bidi::L || end == Bidi::EN;
}

// https://www.unicode.org/reports/tr46/#Validity_Criteria, for nontransitional processing
// with CheckHyphens off and CheckJoiners on; CheckBidi is applied by the caller, which knows
// whether the whole domain is a Bidi domain name.
bool is_valid_label(std::u32string_view label, bool check_nfc) {
    // 1. In NFC (a label that was mapped and normalized already is).
    if (check_nfc && !is_nfc(label)) {
        return false;
    }
    // 2-3. Hyphens are checked only with CheckHyphens.
    // 4. Without CheckHyphens, the label does not begin with "xn--".
    if (starts_with_xn(label)) {
        return false;
    }
    // 5. No FULL STOP.
    if (label.find(U'.') != std::u32string_view::npos) {
        return false;
    }
    // 6. It does not begin with a combining mark.
    if (!label.empty() && is_mark(label.front())) {
        return false;
    }
    // 7. Each code point is valid or, in nontransitional processing, deviation.
    for (char32_t c : label) {
        const auto status = static_cast<Status>(mapping_of(c).status);
        if (status != Status::valid && status != Status::deviation) {
            return false;
        }
    }
    // 8. CheckJoiners.
    return satisfies_context_j(label);
}

bool is_bidi_domain_name(const std::vector<std::u32string>& labels) {
    return std::any_of(labels.begin(), labels.end(), [](const std::u32string& label) {
        return std::any_of(label.begin(), label.end(), [](char32_t c) {
            const Bidi bidi = bidi_of(c);
            return bidi == Bidi::R || bidi == Bidi::AL || bidi == Bidi::AN;
        });
    });
}

}  // namespace

// https://www.unicode.org/reports/tr46/#Processing, step 1.
std::optional<std::u32string> uts46_map(std::u32string_view domain) {
    std::u32string mapped;
    mapped.reserve(domain.size());
    for (char32_t c : domain) {
        const auto& range = mapping_of(c);
        switch (static_cast<Status>(range.status)) {
            case Status::valid:
                mapped.push_back(c);
                break;
            case Status::mapped:
                mapped.append(idna_data::kMappingText + range.offset, range.length);
                break;
            case Status::deviation:
                // Nontransitional processing keeps a deviation as it is.
                mapped.push_back(c);
                break;
            case Status::ignored:
                break;
            case Status::disallowed:
                // The validity criteria refuse it in whatever label it ends up; no later step
                // can take it away.
                return std::nullopt;
        }
    }
    return mapped;
}

// https://www.unicode.org/reports/tr46/#ToASCII
Result<std::string> unicode_to_ascii(std::u32string_view domain) {
    // 1. Map.
    auto mapped = uts46_map(domain);
    if (!mapped) {
        return Error{"a domain holds a code point that IDNA does not allow"};
    }
    // 2. Normalize.
    const std::u32string normalized = to_nfc(*mapped);
    // 3. Break into labels at U+002E FULL STOP.
    std::vector<std::u32string> labels;
    std::vector<bool> from_punycode;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = normalized.find(U'.', start);
        labels.emplace_back(
            normalized.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start));
        if (dot == std::u32string::npos) {
            break;
        }
        start = dot + 1;
    }
    // 4. Convert/Validate each label.
    std::vector<std::u32string> unicode_labels;
    unicode_labels.reserve(labels.size());
    for (const std::u32string& label : labels) {
        if (starts_with_xn(label)) {
            // 4.1.1. A Punycode label is ASCII.
            if (!is_ascii(label)) {
                return Error{"a Punycode label holds a non-ASCII code point"};
            }
            // 4.1.2. Decode the rest.
            std::string ascii(label.begin() + 4, label.end());
            auto decoded = punycode_decode(ascii);
            if (!decoded) {
                return Error{"a label is not valid Punycode"};
            }
            // 4.1.3. It decodes to something non-ASCII.
            if (decoded->empty() || is_ascii(*decoded)) {
                return Error{"a Punycode label decodes to ASCII"};
            }
            // 4.1.4. The decoded label meets the validity criteria.
            if (!is_valid_label(*decoded, true)) {
                return Error{"a label is not a valid internationalized label"};
            }
            unicode_labels.push_back(std::move(*decoded));
        } else {
            // 4.2.1. The label meets the validity criteria.
            if (!is_valid_label(label, false)) {
                return Error{"a label is not a valid internationalized label"};
            }
            unicode_labels.push_back(label);
        }
    }
    // 4, criterion 9. CheckBidi, on every label of a Bidi domain name.
    if (is_bidi_domain_name(unicode_labels) &&
        !std::all_of(unicode_labels.begin(), unicode_labels.end(),
                     [](const std::u32string& label) { return satisfies_bidi_rule(label); })) {
        return Error{"a domain breaks the bidi rule"};
    }
    // ToASCII 2. Each label with a non-ASCII code point becomes "xn--" and its Punycode.
    std::string result;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) {
            result.push_back('.');
        }
        if (is_ascii(labels[i])) {
            for (char32_t c : labels[i]) {
                result.push_back(static_cast<char>(c));
            }
            continue;
        }
        auto encoded = punycode_encode(labels[i]);
        if (!encoded) {
            return Error{"a label is too long for Punycode"};
        }
        result += "xn--";
        result += *encoded;
    }
    // ToASCII 3. VerifyDnsLength is off.
    return result;
}

}  // namespace platform::url_detail

namespace platform {

// https://url.spec.whatwg.org/#concept-domain-to-ascii, with beStrict false.
Result<std::string> domain_to_ascii(std::string_view domain) {
    // 1. Unicode ToASCII. For an all-ASCII domain that is ASCII lower-casing: such a domain is
    // taken as it stands, Punycode labels included, without decoding them to check them.
    std::string result;
    if (url_detail::is_ascii(domain)) {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            // 4. No forbidden domain code point.
            if (url_detail::is_forbidden_domain_code_point(domain[i])) {
                return Error{"a domain holds a forbidden code point"};
            }
            result[i] = url_detail::to_ascii_lower(domain[i]);
        }
        // 3. An empty result is no domain.
        if (result.empty()) {
            return Error{"a domain is empty"};
        }
        return result;
    }
    auto converted = url_detail::unicode_to_ascii(url_detail::decode_utf8(domain));
    if (!converted) {
        return converted;
    }
    result = std::move(*converted);
    // 3. An empty result is no domain.
    if (result.empty()) {
        return Error{"a domain is empty"};
    }
    // 4. Nor one holding a forbidden domain code point.
    if (std::any_of(result.begin(), result.end(), url_detail::is_forbidden_domain_code_point)) {
        return Error{"a domain holds a forbidden code point"};
    }
    return result;
}

}  // namespace platform
