// The JSON value, reader and writer. Object members are kept sorted by the bytes of
// their keys, one member per key.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

using Json = nlohmann::json;

// How deeply arrays and objects may nest in a value that the reader gives: "[]" is one
// level, "[[]]" two. Copying, comparing and writing out a value recurse once per level,
// so no value deeper than this is ever made from a text.
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

// Reads a text that holds exactly one JSON value (JSON whitespace around it allowed),
// nested at most MAX_JSON_DEPTH levels. Reading itself does not recurse.
Result<Json> parse_json_value(std::string_view text);
// Reads a text that holds exactly one JSON string value and gives the decoded string.
Result<std::string> parse_json_string(std::string_view text);
// The member `key` of an object; nothing when the value is no object or lacks the key.
const Json* get_json_object_field(const Json& value, std::string_view key);
// The JSON text of a value.
std::string json_to_text(const Json& value);
// A JSON string value holding an error text.
Json error_text_to_json(std::string_view text);
// The JSON text of a string, in double quotes with JSON escapes.
std::string json_quote(std::string_view text);

}  // namespace platform
