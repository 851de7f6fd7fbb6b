/*
 * Reads JSON with nlohmann's SAX parser into the library's own DOM builder, wrapped to count
 * nesting and stop past MAX_JSON_DEPTH. The string and field helpers build on that reader, and the
 * writers on dump.
 */
#include "platform/json.h"

#include <string>

namespace platform {
namespace {

// The library's own value builder, stopped at the first array or object that would
// nest deeper than the bound. The library's parser keeps its own stack on the heap.
class BoundedValueBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // With exceptions off, builder errors show up as is_errored and a false return instead of
    // throws.
    explicit BoundedValueBuilder(Json& result) : Builder(result, /*allow_exceptions_=*/false) {}

    bool start_object(std::size_t elements) { return enter() && Builder::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && Builder::start_array(elements); }
    bool end_object() {
        --depth_;
        return Builder::end_object();
    }
    bool end_array() {
        --depth_;
        return Builder::end_array();
    }
    [[nodiscard]] bool too_deep() const { return too_deep_; }

private:
    // Counts the level before the library opens it: with the bound of 128, the 129th nested "[" or
    // "{" sets too_deep_, and returning false stops the parse.
    bool enter() {
        too_deep_ = ++depth_ > MAX_JSON_DEPTH;
        return !too_deep_;
    }

    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

Result<Json> parse_json_value(std::string_view text) {
    Json value;
    BoundedValueBuilder builder(value);
    const bool read =
        Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                        /*strict=*/true);
    // Depth is checked before the read result because a parse stopped for depth also returns
    // false, and this gives the more specific error.
    if (builder.too_deep()) {
        return Error{"arrays and objects nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels"};
    }
    if (!read || builder.is_errored()) {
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
    // The output is compact (indent -1) and keeps non-ASCII characters as they are; invalid UTF-8
    // is replaced with U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json error_text_to_json(std::string_view text) { return Json(std::string(text)); }

std::string json_quote(std::string_view text) { return json_to_text(Json(std::string(text))); }

}  // namespace platform
