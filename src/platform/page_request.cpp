/*
 * Checks a page call against the size bound, then turns its body into command arguments: raw bytes
 * are copied as they are, and JSON text goes through the depth-bounded reader.
 */
#include "platform/page_request.h"

#include <cstdint>
#include <vector>

#include "platform/json.h"

namespace platform {

Result<CommandArguments> read_page_call_arguments(std::string_view command, const PageCallBody& body) {
    // The name and body are counted together. The name is cut to 64 bytes in this message so an
    // oversized name cannot inflate the error text.
    if (command.size() + body.data.size() > MAX_PAGE_REQUEST_BYTES) {
        return Error{"the call of " + std::string(command.substr(0, 64)) + " is larger than " +
                     std::to_string(MAX_PAGE_REQUEST_BYTES) + " bytes"};
    }
    if (body.kind == PageCallBody::Kind::bytes) {
        return CommandArguments(std::vector<std::uint8_t>(body.data.begin(), body.data.end()));
    }
    // An empty JSON body stands for the empty object, so commands without arguments need not send
    // "{}".
    if (body.data.empty()) {
        return CommandArguments(Json::object());
    }
    auto arguments = parse_json_value(body.data);
    if (!arguments) {
        return Error{"the arguments of " + std::string(command) +
                     " cannot be read: " + arguments.error().text};
    }
    return CommandArguments(std::move(*arguments));
}

}  // namespace platform
