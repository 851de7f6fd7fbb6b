// The page bridge as the application's command handler sees it: one call of a command
// by a page, and the one reply it gets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/app.h"
#include "platform/json.h"
#include "platform/result.h"

namespace platform {

// A call's arguments: a JSON value (an object keyed by argument name), or the raw
// bytes a page passed as an ArrayBuffer or typed array.
using CommandArguments = std::variant<Json, std::vector<std::uint8_t>>;

struct CommandReply {
    bool ok = true;
    Json value;  // success: the value; failure: the value the promise is rejected with
};

// Sends exactly one reply back to the page. A responder dropped unused answers the page
// with an error, so that every call gets exactly one reply.
class Responder {
public:
    Responder() = default;
    explicit Responder(std::function<void(CommandReply)> send);
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void reply(CommandReply reply);
    [[nodiscard]] bool used() const { return !send_; }

private:
    std::function<void(CommandReply)> send_;
};

struct CommandCall {
    std::string name;
    CommandArguments arguments;
    WebviewWindow webview;
    Responder responder;
};

AppHandle read_app_handle_argument(const CommandCall& call);
// The value under `key`: "command {} expected a value for key {} but the IPC call used a
// bytes payload", or "command {} missing required key {}".
Result<const Json*> find_command_argument(std::string_view command, std::string_view key,
                                          const CommandArguments& arguments);
// The value under `key` when it is a JSON string; else the JSON reader's type error.
Result<std::string> read_text_argument(std::string_view command, std::string_view key,
                                       const CommandArguments& arguments);
void reply_to_page_command(Responder& responder, CommandReply reply);

// The JSON reader's description of a value met ("null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map").
std::string describe_json_value(const Json& value);
// The JSON reader's error templates.
std::string invalid_type_error(const Json& met, std::string_view expected);
std::string invalid_length_error(std::size_t length, std::string_view expected);
std::string missing_field_error(std::string_view field);
std::string duplicate_field_error(std::string_view field);

}  // namespace platform
