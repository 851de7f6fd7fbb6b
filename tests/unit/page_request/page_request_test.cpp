// The one reading of what a page sends through the bridge: its bounds, and what a body
// becomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/page_request.h"

namespace {

using platform::CommandArguments;
using platform::Json;
using platform::MAX_JSON_DEPTH;
using platform::MAX_PAGE_REQUEST_BYTES;
using platform::PageCallBody;
using platform::read_page_call_arguments;

// The name's 19 bytes count toward the size bound along with the body.
constexpr std::string_view COMMAND = "mostrar_notificacao";

// Arrays nested `depth` levels, the innermost empty.
std::string nested_arrays(std::size_t depth) {
    // For example, depth 3 gives "[[[]]]": three levels, with the innermost one empty.
    return std::string(depth, '[') + std::string(depth, ']');
}
// Objects nested `depth` levels: {"a":{"a":...{}}}.
std::string nested_objects(std::size_t depth) {
    std::string text;
    // The loop writes depth-1 openers and "{}" is the last level, so depth 2 gives {"a":{}}. depth
    // must be at least 1.
    for (std::size_t i = 1; i < depth; ++i) {
        text += "{\"a\":";
    }
    return text + "{}" + std::string(depth - 1, '}');
}

// [[],[],...,[]]: `count` arrays, two levels deep.
std::string many_empty_arrays(std::size_t count) {
    // For example, count 2 gives [[],[]]; the depth stays 2 however large count is.
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "[]" : ",[]";
    }
    return text + "]";
}

TEST(PageRequestBounds, CallsUpToTheSizeBoundAreReadAndLargerOnesRefused) {
    // The command's name counts with the body. A JSON body here is one string of
    // filler: `{"input":"…"}`.
    const std::size_t json_frame = std::string(R"({"input":""})").size();
    // total is the name plus the body. The "at" row is read and "just over" is refused, so the
    // bound itself is allowed.
    const struct {
        const char* name;
        std::size_t total;
        bool read;
    } cases[] = {
        {"just under", MAX_PAGE_REQUEST_BYTES - 1, true},
        {"at", MAX_PAGE_REQUEST_BYTES, true},
        {"just over", MAX_PAGE_REQUEST_BYTES + 1, false},
        {"far over", 50 * MAX_PAGE_REQUEST_BYTES, false},
    };
    for (const auto& c : cases) {
        // This makes name plus body add up exactly to total. At the bound, 1048576 − 19 = 1048557
        // body bytes, and the JSON filler is that minus the 12-byte frame, 1048545.
        const std::size_t body_bytes = c.total - COMMAND.size();
        const std::string filler(body_bytes - json_frame, 'b');
        // Each size is tried with both body kinds of the same length: a JSON object holding one
        // string, and raw 0xFF bytes.
        for (const auto& body : {PageCallBody{PageCallBody::Kind::json, R"({"input":")" + filler + R"("})"},
                                 PageCallBody{PageCallBody::Kind::bytes, std::string(body_bytes, '\xff')}}) {
            SCOPED_TRACE(std::string(c.name) + (body.kind == PageCallBody::Kind::json ? " json" : " bytes"));
            // Checks the case arithmetic before the call, so a wrong row fails here rather than as
            // a bound error.
            ASSERT_EQ(COMMAND.size() + body.data.size(), c.total);
            auto arguments = read_page_call_arguments(COMMAND, body);
            if (c.read) {
                ASSERT_TRUE(arguments.ok()) << arguments.error().text;
                if (body.kind == PageCallBody::Kind::json) {
                    // The string's length proves the whole filler came through.
                    EXPECT_EQ(std::get<Json>(*arguments).at("input").get_ref<const std::string&>().size(),
                              filler.size());
                } else {
                    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*arguments).size(), body_bytes);
                }
            } else {
                ASSERT_FALSE(arguments.ok());
                // The message names the command and the bound.
                EXPECT_EQ(arguments.error().text,
                          "the call of mostrar_notificacao is larger than 1048576 bytes");
            }
        }
    }
}

TEST(PageRequestBounds, JsonNestedUpToTheDepthBoundIsReadAndDeeperRefused) {
    // The expected message spells out 128, so the constant is pinned as well.
    ASSERT_EQ(MAX_JSON_DEPTH, 128u);
    const std::string too_deep =
        "the arguments of plugin:event|emit cannot be read: arrays and objects nested "
        "deeper than 128 levels";
    // The outermost container is level one: nested_arrays(128) is read and 129 is refused. Inside
    // the argument object, 127 arrays make 128 levels and 128 make 129.
    const struct {
        const char* name;
        std::string body;
        bool read;
    } cases[] = {
        {"arrays just under", nested_arrays(127), true},
        {"arrays at", nested_arrays(128), true},
        {"arrays just over", nested_arrays(129), false},
        {"objects just under", nested_objects(127), true},
        {"objects at", nested_objects(128), true},
        {"objects just over", nested_objects(129), false},
        // The argument object counts as the first level.
        {"payload at", R"({"event":"tarvo:alerta","payload":)" + nested_arrays(127) + "}", true},
        {"payload just over", R"({"event":"tarvo:alerta","payload":)" + nested_arrays(128) + "}", false},
        {"100,000 levels", R"({"event":"tarvo:alerta","payload":)" + nested_arrays(100'000) + "}", false},
        // Cut off: refused for its depth before the end is seen.
        {"100,000 opened", std::string(100'000, '['), false},
        // Brackets inside strings are text.
        {"brackets in a string", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]",
         true},
        // Depth is nesting, not the count of arrays.
        {"many shallow", many_empty_arrays(10'000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row uses this name, which the expected message repeats.
        auto arguments =
            read_page_call_arguments("plugin:event|emit", PageCallBody{PageCallBody::Kind::json, c.body});
        if (c.read) {
            ASSERT_TRUE(arguments.ok()) << arguments.error().text;
            // The value is the text's: it writes out as what was read.
            EXPECT_EQ(std::get<Json>(*arguments), Json::parse(c.body));
        } else {
            ASSERT_FALSE(arguments.ok());
            // Every deep case, complete or cut off, gets the depth message and not an invalid-JSON
            // one.
            EXPECT_EQ(arguments.error().text, too_deep);
        }
    }
}

TEST(PageRequestBody, BytesStayBytesAndTextMustBeOneJsonValue) {
    auto bytes = read_page_call_arguments(
        "echo", PageCallBody{PageCallBody::Kind::bytes, std::string("\0\1{\xff", 4)});
    ASSERT_TRUE(bytes.ok());
    // Bytes come back in order, NUL and 0xFF included; the explicit length of 4 keeps the leading
    // NUL in the std::string.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*bytes), (std::vector<std::uint8_t>{0, 1, '{', 255}));
    // Bytes that look like JSON stay bytes, and bytes are never nested.
    auto json_looking =
        read_page_call_arguments("echo", PageCallBody{PageCallBody::Kind::bytes, nested_arrays(500)});
    ASSERT_TRUE(json_looking.ok());
    // 500 '[' and 500 ']' make 1000 bytes, kept whole though they look deeper than the bound.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*json_looking).size(), 1000u);
    auto no_bytes = read_page_call_arguments("echo", PageCallBody{PageCallBody::Kind::bytes, ""});
    ASSERT_TRUE(no_bytes.ok());
    EXPECT_TRUE(std::get<std::vector<std::uint8_t>>(*no_bytes).empty());

    auto empty = read_page_call_arguments("echo", PageCallBody{PageCallBody::Kind::json, ""});
    ASSERT_TRUE(empty.ok());
    // An empty JSON body reads as an empty object, but a single blank in the loop below is
    // refused.
    EXPECT_EQ(std::get<Json>(*empty), Json::object());

    // Refused with one message each: an unfinished object, two values, a trailing comma, single
    // quotes, an invalid UTF-8 byte inside a string, a partial literal, and whitespace only.
    for (std::string text : {"{\"a\":", "{} {}", "[1,]", "{'a':1}", "\"\xff\"", "nul", " "}) {
        auto arguments = read_page_call_arguments("echo", PageCallBody{PageCallBody::Kind::json, text});
        ASSERT_FALSE(arguments.ok()) << text;
        EXPECT_EQ(arguments.error().text, "the arguments of echo cannot be read: invalid JSON") << text;
    }
}

}  // namespace
