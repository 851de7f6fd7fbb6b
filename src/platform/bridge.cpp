/*
 * Implements the reply side of page commands and the argument readers a command handler uses. A
 * Responder holds the send function. reply moves that function out before calling it, so a second
 * reply does nothing. The destructor, and a move-assignment over an unused responder, send a
 * failure reply instead, so each call is answered once. find_command_argument and
 * read_text_argument pull keyed values out of a JSON argument object. The describe and invalid_*
 * helpers build error texts in a fixed form, such as "invalid type: integer `5`, expected a
 * string".
 */
#include "platform/bridge.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/app_core.h"

namespace platform {

Responder::Responder(std::function<void(CommandReply)> send) : send_(std::move(send)) {}
// The source's send is cleared explicitly, because a moved-from std::function is only left valid,
// not guaranteed empty; without this the source's destructor could send a second reply.
Responder::Responder(Responder&& other) noexcept : send_(std::move(other.send_)) { other.send_ = nullptr; }
Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // The responder being overwritten still owes its own page an answer, so it fails that call
        // before taking over the other's send.
        if (send_) {
            send_(CommandReply{false, Json("the command was dropped without a reply")});
        }
        send_ = std::move(other.send_);
        other.send_ = nullptr;
    }
    return *this;
}
Responder::~Responder() {
    if (send_) {
        send_(CommandReply{false, Json("the command was dropped without a reply")});
    }
}

void Responder::reply(CommandReply reply) {
    if (!send_) {
        return;  // a responder answers once
    }
    // The function is moved out and cleared before it runs, so a reply made from inside it, or a
    // later destruction, finds the responder already used.
    auto send = std::move(send_);
    send_ = nullptr;
    send(std::move(reply));
}

void reply_to_page_command(Responder& responder, CommandReply reply) { responder.reply(std::move(reply)); }

// The handle comes from the calling web view, not from anything in the call's arguments.
AppHandle read_app_handle_argument(const CommandCall& call) { return call.webview.app(); }

Result<const Json*> find_command_argument(std::string_view command, std::string_view key,
                                          const CommandArguments& arguments) {
    // A bytes payload has no keys, so every keyed lookup on it fails with this error.
    const auto* json = std::get_if<Json>(&arguments);
    if (json == nullptr) {
        return Error{"command " + std::string(command) + " expected a value for key " + std::string(key) +
                     " but the IPC call used a bytes payload"};
    }
    const Json* value = get_json_object_field(*json, key);
    if (value == nullptr) {
        return Error{"command " + std::string(command) + " missing required key " + std::string(key)};
    }
    return value;
}

Result<std::string> read_text_argument(std::string_view command, std::string_view key,
                                       const CommandArguments& arguments) {
    auto value = find_command_argument(command, key, arguments);
    if (!value) {
        return value.error();
    }
    // Only a JSON string passes; an argument of 5, for example, gives "invalid type: integer `5`,
    // expected a string".
    if (!(*value)->is_string()) {
        return Error{invalid_type_error(**value, "a string")};
    }
    return (*value)->get<std::string>();
}

namespace {

// A string as a debug form shows it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quoted_for_description(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string float_text(double d) {
    // Whole numbers below 1e16 in magnitude print with one decimal: 3 gives "3.0" and -2 gives
    // "-2.0".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", d);
        return buf;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // The shortest text that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        if (std::strtod(shorter, nullptr) == d) {
            return shorter;
        }
    }
    return buf;
}

}  // namespace

// Integers of either signedness both read as "integer". Arrays and objects are named only by kind,
// without their contents, and a discarded value reads as null.
std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string: return "string " + quoted_for_description(value.get<std::string>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: return "null";
    }
    return "null";
}

// For example, Json(true) with "a string" gives "invalid type: boolean `true`, expected a string".
std::string invalid_type_error(const Json& met, std::string_view expected) {
    return "invalid type: " + describe_json_value(met) + ", expected " + std::string(expected);
}
std::string invalid_length_error(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}
std::string missing_field_error(std::string_view field) { return "missing field `" + std::string(field) + "`"; }
std::string duplicate_field_error(std::string_view field) {
    return "duplicate field `" + std::string(field) + "`";
}

}  // namespace platform
