// The page bridge's wire format, apart from the engine: what a page's request to the
// bridge scheme means, and the response that carries a reply back.
//
// A page calls `invoke(command, args)`, which POSTs to
//   ipc://localhost/<command, URI-component encoded>[?payload=bytes]
// with the arguments as JSON text, or as raw bytes with "?payload=bytes". The engine adds
// the Origin header (the calling frame's origin) and the Referer (its URL); the page
// cannot set either. The reply's status tells success (200) from failure (400); the body
// is the JSON value either way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge.h"
#include "platform/page_request.h"
#include "platform/result.h"
#include "platform/url/url.h"

namespace platform::gtk {

inline constexpr const char* BRIDGE_SCHEME = "ipc";

// What the engine tells about one request to the bridge scheme.
struct BridgeRequestParts {
    std::string_view method;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> referer;
    std::string_view uri;
    std::string_view body;
};

struct BridgeRequest {
    std::string command;
    std::string frame_origin;
    std::optional<Url> frame_url;  // the Referer, when it lies on the calling origin
    PageCallBody body;             // read by the platform, bounded
};

// The call a request carries, or why it is refused. The body is not read here.
Result<BridgeRequest> read_bridge_request(const BridgeRequestParts& parts);

struct BridgeResponse {
    int status = 200;
    std::string body;  // JSON text
};
BridgeResponse bridge_response(const CommandReply& reply);
BridgeResponse bridge_refusal(std::string_view text);

// Percent-decodes `text`; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace platform::gtk
