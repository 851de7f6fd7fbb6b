// The UTS #46 data that domain to ASCII reads, generated from Unicode's published data by
// tools/unicode/generate_idna_tables.mjs (idna_tables.cpp; its origin in tools/unicode/README.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::url_detail::idna_data {

// The Unicode version of the tables.
extern const char kUnicodeVersion[];

// A code point's status in the IDNA mapping table.
enum class Status : std::uint8_t { valid, mapped, deviation, ignored, disallowed };

// Every code point from `first` up to the next range's `first` has `status`; a mapped or
// deviation range maps each of its code points to kMappingText[offset, offset + length).
struct MappingRange {
    char32_t first;
    std::uint8_t status;
    std::uint8_t length;
    std::uint16_t offset;
};
extern const MappingRange kMappingRanges[];
extern const std::size_t kMappingRangeCount;
extern const char32_t kMappingText[];

// Bidi_Class values the bidi rule tells apart (every other class is 0).
enum class Bidi : std::uint8_t { other, L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM };
// Joining_Type values (Non_Joining is 0).
enum class Joining : std::uint8_t { none, L, D, R, T, C };

// Every code point from `first` up to the next range's `first` has these properties: the
// Bidi value in bits 0-3, the Joining value in bits 4-6, and in bit 7 whether it is a
// combining mark (General_Category=Mark).
struct PropertyRange {
    char32_t first;
    std::uint8_t value;
};
extern const PropertyRange kPropertyRanges[];
extern const std::size_t kPropertyRangeCount;

}  // namespace platform::url_detail::idna_data
