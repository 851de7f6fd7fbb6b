/*
 * Turns the engine's view of one bridge request into a BridgeRequest, or into an error naming why
 * it is refused, and builds the JSON responses that carry replies and refusals back. The checks
 * run in a fixed order: a POST method, a non-empty Origin, an address on the bridge scheme, then a
 * non-empty command. The Referer becomes frame_url only when its origin equals the Origin.
 */
#include "platform/gtk/gtk_bridge_request.h"

#include "platform/json.h"

namespace platform::gtk {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%': "a%2Fb" gives "a/b", while "%zz" and a trailing "%4"
        // are copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

Result<BridgeRequest> read_bridge_request(const BridgeRequestParts& parts) {
    if (parts.method != "POST") {
        return Error{
            "the page bridge takes POST requests only, not " +
            (parts.method.empty() ? std::string("a request without a method") : std::string(parts.method))};
    }
    if (!parts.origin || parts.origin->empty()) {
        return Error{"the request names no calling origin"};
    }
    auto uri = parse_url(parts.uri);
    if (!uri || uri->scheme != BRIDGE_SCHEME) {
        return Error{"not a page bridge address: " + std::string(parts.uri)};
    }
    std::string encoded_path;
    // Segments are rejoined before decoding, so an encoded "%2F" inside a segment and a real "/"
    // both become '/' in the command.
    for (const auto& segment : uri->path) {
        if (!encoded_path.empty()) {
            encoded_path.push_back('/');
        }
        encoded_path += segment;
    }
    BridgeRequest request;
    request.command = percent_decode(encoded_path);
    if (request.command.empty()) {
        return Error{"the request names no command"};
    }
    request.frame_origin = std::string(*parts.origin);
    if (parts.referer) {
        if (auto referer = parse_url(*parts.referer);
            referer && url_origin(*referer) == request.frame_origin) {
            request.frame_url = std::move(*referer);
        }
    }
    // Only the exact query "payload=bytes" marks raw bytes; any other query, or none, means JSON.
    const bool bytes = uri->query && *uri->query == "payload=bytes";
    request.body =
        PageCallBody{bytes ? PageCallBody::Kind::bytes : PageCallBody::Kind::json, std::string(parts.body)};
    return request;
}

BridgeResponse bridge_response(const CommandReply& reply) {
    return BridgeResponse{reply.ok ? 200 : 400, json_to_text(reply.value)};
}

BridgeResponse bridge_refusal(std::string_view text) {
    return BridgeResponse{400, json_to_text(error_text_to_json(text))};
}

}  // namespace platform::gtk
