// What one page call sends through the bridge, and its one reading: every backend hands
// the body over as the page sent it, and the platform reads it here, bounded, before any
// command sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/bridge.h"
#include "platform/result.h"

namespace platform {

// The most bytes one call may carry, its command name and its body together. Leaves room
// for a notification's title and body at their own bound.
inline constexpr std::size_t MAX_PAGE_REQUEST_BYTES = std::size_t{1024} * 1024;

// A call's body as the page sent it: JSON text, or the raw bytes of an ArrayBuffer or a
// typed array.
struct PageCallBody {
    enum class Kind { json, bytes };
    Kind kind = Kind::json;
    std::string data;
};

// The arguments of a call of `command`: the bytes, or the JSON value of the text (an
// empty text is the empty object). Refused past MAX_PAGE_REQUEST_BYTES and past
// MAX_JSON_DEPTH levels of nesting.
Result<CommandArguments> read_page_call_arguments(std::string_view command, const PageCallBody& body);

}  // namespace platform
