#include "platform/json.h"

namespace platform {

Result<Json> parse_json_value(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return Error{"invalid JSON"};
    }
    return value;
}

Result<std::string> parse_json_string(std::string_view text) {
    auto value = parse_json_value(text);
    if (!value) {
        return value.error();
    }
    if (!value->is_string()) {
        return Error{"not a JSON string"};
    }
    return value->get<std::string>();
}

const Json* get_json_object_field(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::string json_to_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json error_text_to_json(std::string_view text) { return Json(std::string(text)); }

std::string json_quote(std::string_view text) { return json_to_text(Json(std::string(text))); }

}  // namespace platform
