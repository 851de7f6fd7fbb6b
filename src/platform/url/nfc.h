// Unicode Normalization Form C (UAX #15) and Canonical_Combining_Class, at the Unicode version
// of the generated tables (nfc_tables.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url_detail {

// The Canonical_Combining_Class of `code_point` (0 for a starter).
std::uint8_t canonical_combining_class(char32_t code_point);
// `text` in NFC. O(n log n) in its length, however long a run of combining marks it holds.
std::u32string to_nfc(std::u32string_view text);
// Whether `text` is in NFC.
bool is_nfc(std::u32string_view text);

}  // namespace platform::url_detail
