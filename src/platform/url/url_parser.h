// The URL Standard's basic URL parser, shared by parse_url and the setters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/result.h"
#include "platform/url/url.h"

namespace platform::url_detail {

// The parser's states; a setter starts the parser in one of them (the state override).
enum class ParserState : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Runs the basic URL parser over `input` (any bytes; ill-formed UTF-8 is read as U+FFFD).
// Without a state override `url` is a fresh record that the parser fills, and the input's
// leading and trailing C0 controls and spaces are stripped first. With a state override the
// parser edits `url` in place, as the setters do; a failure may then leave the edits made
// before it, which is what the setters expect (a new host kept when the port after it is bad).
Result<void> basic_url_parse(std::string_view input, const Url* base, Url& url,
                             std::optional<ParserState> state_override = std::nullopt);

// Two code points, an ASCII letter and ":" or "|" (only ":" when `normalized`).
bool is_windows_drive_letter(std::string_view text, bool normalized = false);
// A Windows drive letter followed by the end or by one of / \ ? #.
bool starts_with_windows_drive_letter(std::string_view text);

}  // namespace platform::url_detail
