// https://www.unicode.org/reports/tr15/ : canonical decomposition, canonical ordering, then
// canonical composition. Hangul syllables decompose and compose by rule (Unicode, chapter 3.12).
#include "platform/url/nfc.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/url/nfc_tables.h"

namespace platform::url_detail {

namespace {

// Hangul syllables start at U+AC00 and number L index × 588 + V index × 28 + T index; for example,
// U+AC01 has index 1 and decomposes to U+1100 U+1161 U+11A8.
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

bool is_hangul_syllable(char32_t c) {
    return c >= kHangulFirst && c < kHangulFirst + kSCount;
}

void append_decomposition(std::u32string& out, char32_t c) {
    if (is_hangul_syllable(c)) {
        const char32_t index = c - kHangulFirst;
        out.push_back(kLBase + index / kNCount);
        out.push_back(kVBase + (index % kNCount) / kTCount);
        // A T index of 0 is a syllable with no trailing consonant, which decomposes to two jamo
        // only; kTBase itself is no jamo.
        if (index % kTCount != 0) {
            out.push_back(kTBase + index % kTCount);
        }
        return;
    }
    // The binary search needs kDecompositions sorted by code point. Table text is appended as it
    // stands, without being decomposed again, and a code point not in the table is kept.
    const auto* end = nfc_data::kDecompositions + nfc_data::kDecompositionCount;
    const auto* found =
        std::lower_bound(nfc_data::kDecompositions, end, c,
                         [](const nfc_data::Decomposition& d, char32_t x) { return d.code_point < x; });
    if (found != end && found->code_point == c) {
        out.append(nfc_data::kDecompositionText + found->offset, found->length);
    } else {
        out.push_back(c);
    }
}

// The primary composite of `first` and `second`, or 0 when they do not compose.
char32_t compose(char32_t first, char32_t second) {
    // L plus V gives the LV syllable with T index 0; for example, U+1100 and U+1161 give U+AC00.
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
        return kHangulFirst + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    }
    // Only an LV syllable (T index 0) takes a T jamo above U+11A7, adding its T index; for
    // example, U+AC00 and U+11A8 give U+AC01.
    if (is_hangul_syllable(first) && (first - kHangulFirst) % kTCount == 0 && second > kTBase &&
        second < kTBase + kTCount) {
        return first + (second - kTBase);
    }
    const auto* end = nfc_data::kCompositions + nfc_data::kCompositionCount;
    // lower_bound needs kCompositions sorted by first, then by second.
    const auto* found =
        std::lower_bound(nfc_data::kCompositions, end, std::pair{first, second},
                         [](const nfc_data::Composition& c, const std::pair<char32_t, char32_t>& x) {
                             return c.first < x.first || (c.first == x.first && c.second < x.second);
                         });
    return found != end && found->first == first && found->second == second ? found->composite : 0;
}

}  // namespace

std::uint8_t canonical_combining_class(char32_t code_point) {
    const auto* end = nfc_data::kCombiningClassRanges + nfc_data::kCombiningClassRangeCount;
    // The last range whose first is at or before `code_point`, so the first range must start at
    // U+0000.
    const auto* after = std::upper_bound(
        nfc_data::kCombiningClassRanges, end, code_point,
        [](char32_t c, const nfc_data::CombiningClassRange& range) { return c < range.first; });
    return (after - 1)->value;
}

std::u32string to_nfc(std::u32string_view text) {
    // 1. Canonical decomposition.
    std::u32string s;
    s.reserve(text.size());
    for (char32_t c : text) {
        append_decomposition(s, c);
    }
    // 2. Canonical ordering: each run of non-starters sorted by class, stably. A sort per run
    // keeps a run of any length O(k log k), where the usual bubbling would be quadratic.
    std::vector<std::uint8_t> classes(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        classes[i] = canonical_combining_class(s[i]);
    }
    for (std::size_t i = 0; i < s.size();) {
        if (classes[i] == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && classes[end] != 0) {
            ++end;
        }
        if (end - i > 1) {
            std::vector<std::pair<std::uint8_t, char32_t>> run;
            run.reserve(end - i);
            for (std::size_t j = i; j < end; ++j) {
                run.emplace_back(classes[j], s[j]);
            }
            // Stable, so marks of equal class keep their order and only differently classed marks
            // swap.
            std::stable_sort(run.begin(), run.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t j = i; j < end; ++j) {
                classes[j] = run[j - i].first;
                s[j] = run[j - i].second;
            }
        }
        i = end;
    }
    // 3. Canonical composition: each character joins the last starter when nothing between
    // blocks it (no character of the same or a higher class, nor a starter).
    if (s.empty()) {
        return s;
    }
    // Composition works in place: s[0, kept) is the output so far, and `starter` indexes into it.
    std::size_t starter = 0;
    bool have_starter = classes[0] == 0;
    int last_class = have_starter ? 0 : 256;
    std::size_t kept = 1;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char32_t c = s[i];
        const int c_class = classes[i];
        const char32_t composite =
            have_starter && (last_class < c_class || last_class == 0) ? compose(s[starter], c) : 0;
        if (composite != 0) {
            // `c` is dropped, so last_class still describes the character before the next one.
            s[starter] = composite;
            continue;
        }
        // A starter that did not compose becomes the starter that later characters compose with.
        if (c_class == 0) {
            starter = kept;
            have_starter = true;
        }
        last_class = c_class;
        s[kept++] = c;
    }
    s.resize(kept);
    return s;
}

bool is_nfc(std::u32string_view text) {
    // Checks by normalizing a full copy and comparing, so it costs as much as to_nfc.
    return to_nfc(text) == text;
}

}  // namespace platform::url_detail
