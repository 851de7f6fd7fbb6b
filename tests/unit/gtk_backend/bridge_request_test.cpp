#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/gtk_bridge_request.h"

namespace {

using platform::Json;
using platform::gtk::BridgeRequestParts;
using platform::gtk::percent_decode;
using platform::gtk::read_bridge_request;

constexpr std::string_view ORIGIN = "http://127.0.0.1:47231";

BridgeRequestParts post(std::string_view uri, std::string_view body) {
    return BridgeRequestParts{"POST", ORIGIN, std::nullopt, uri, body};
}

TEST(BridgeRequest, ReadsTheCommandFromTheEncodedPath) {
    const struct {
        std::string_view uri;
        std::string command;
    } cases[] = {
        {"ipc://localhost/echo", "echo"},
        {"ipc://localhost/plugin%3Aapp%7Cidentifier", "plugin:app|identifier"},
        {"ipc://localhost/plugin:app|identifier", "plugin:app|identifier"},
        {"ipc://localhost/a%2Fb", "a/b"},
        {"ipc://localhost/ol%C3%A1", "olá"},
        {"ipc://localhost/echo?payload=json", "echo"},
    };
    for (const auto& c : cases) {
        auto request = read_bridge_request(post(c.uri, "{}"));
        ASSERT_TRUE(request.ok()) << c.uri << ": " << request.error().text;
        EXPECT_EQ(request->command, c.command) << c.uri;
        EXPECT_EQ(request->frame_origin, ORIGIN);
    }
}

TEST(BridgeRequest, ArgumentsAreJsonOrBytes) {
    auto json = read_bridge_request(post("ipc://localhost/echo", R"({"a":[1,"x"]})"));
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(std::get<Json>(json->arguments), Json::parse(R"({"a":[1,"x"]})"));

    auto empty = read_bridge_request(post("ipc://localhost/echo", ""));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(std::get<Json>(empty->arguments), Json::object());

    const std::string raw("\x00\x01{\xff", 4);
    auto bytes = read_bridge_request(post("ipc://localhost/echo?payload=bytes", raw));
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes->arguments),
              (std::vector<std::uint8_t>{0, 1, '{', 255}));

    // Bytes that look like JSON stay bytes; an empty byte payload is no JSON object.
    auto looks_like_json = read_bridge_request(post("ipc://localhost/echo?payload=bytes", "{}"));
    ASSERT_TRUE(looks_like_json.ok());
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(looks_like_json->arguments).size(), 2u);
    auto no_bytes = read_bridge_request(post("ipc://localhost/echo?payload=bytes", ""));
    ASSERT_TRUE(no_bytes.ok());
    EXPECT_TRUE(std::get<std::vector<std::uint8_t>>(no_bytes->arguments).empty());
}

TEST(BridgeRequest, RefusesWhatIsNoCall) {
    const struct {
        BridgeRequestParts parts;
        std::string error_start;
    } cases[] = {
        {{"GET", ORIGIN, std::nullopt, "ipc://localhost/echo", ""},
         "the page bridge takes POST requests only, not GET"},
        {{"OPTIONS", ORIGIN, std::nullopt, "ipc://localhost/echo", ""},
         "the page bridge takes POST requests only, not OPTIONS"},
        {{"", ORIGIN, std::nullopt, "ipc://localhost/echo", ""}, "the page bridge takes POST requests only"},
        {{"POST", std::nullopt, std::nullopt, "ipc://localhost/echo", "{}"},
         "the request names no calling origin"},
        {{"POST", "", std::nullopt, "ipc://localhost/echo", "{}"}, "the request names no calling origin"},
        {{"POST", ORIGIN, std::nullopt, "ipc://localhost/", "{}"}, "the request names no command"},
        {{"POST", ORIGIN, std::nullopt, "https://localhost/echo", "{}"}, "not a page bridge address"},
        {{"POST", ORIGIN, std::nullopt, "not an address", "{}"}, "not a page bridge address"},
        {{"POST", ORIGIN, std::nullopt, "ipc://localhost/echo", "{\"a\":"},
         "the arguments of echo are not JSON: "},
        {{"POST", ORIGIN, std::nullopt, "ipc://localhost/echo", "{} {}"},
         "the arguments of echo are not JSON: "},
    };
    for (const auto& c : cases) {
        auto request = read_bridge_request(c.parts);
        ASSERT_FALSE(request.ok()) << c.parts.method << " " << c.parts.uri << " " << c.parts.body;
        EXPECT_EQ(request.error().text.rfind(c.error_start, 0), 0u) << request.error().text;
    }
}

TEST(BridgeRequest, TheFrameAddressIsTheRefererOnTheCallingOrigin) {
    const struct {
        std::optional<std::string_view> referer;
        std::optional<std::string> frame_url;
    } cases[] = {
        {"http://127.0.0.1:47231/deep/page?q=1", "http://127.0.0.1:47231/deep/page?q=1"},
        {"http://127.0.0.1:47231", "http://127.0.0.1:47231/"},
        // A Referer of another origin (or none, or no address) names no frame address.
        {"http://127.0.0.2:47231/page", std::nullopt},
        {"https://127.0.0.1:47231/page", std::nullopt},
        {"not an address", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parts = post("ipc://localhost/echo", "{}");
        parts.referer = c.referer;
        auto request = read_bridge_request(parts);
        ASSERT_TRUE(request.ok());
        if (c.frame_url) {
            ASSERT_TRUE(request->frame_url.has_value()) << *c.referer;
            EXPECT_EQ(platform::serialize_url(*request->frame_url), *c.frame_url);
        } else {
            EXPECT_FALSE(request->frame_url.has_value()) << c.referer.value_or("(none)");
        }
    }
}

TEST(BridgeRequest, PercentDecodingLeavesBrokenEscapesAlone) {
    const struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"", ""},        {"%41%42", "AB"}, {"%4a%4A", "JJ"}, {"%zz%41", "%zzA"},
        {"%4", "%4"},    {"%", "%"},       {"%%41", "%A"},   {"a%00b", std::string("a\0b", 3)},
        {"%C3%A1", "á"}, {"100%", "100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    }
}

TEST(BridgeResponse, StatusTellsSuccessFromFailure) {
    auto ok = platform::gtk::bridge_response({true, Json{{"a", 1}}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"a":1})");
    auto null_value = platform::gtk::bridge_response({true, Json()});
    EXPECT_EQ(null_value.status, 200);
    EXPECT_EQ(null_value.body, "null");
    auto failed = platform::gtk::bridge_response({false, Json("no")});
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.body, R"("no")");
    auto refused = platform::gtk::bridge_refusal("a \"quoted\" reason");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, R"("a \"quoted\" reason")");
}

}  // namespace
