/*
 * read_bridge_request takes the parts of a page request (method, calling origin, optional Referer,
 * URI and body) and yields the command, the origin, an optional frame address and the body with
 * its kind, or an error. percent_decode is tested on its own. bridge_response and bridge_refusal
 * map a result or a refusal to an HTTP status and a JSON body.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/gtk_bridge_request.h"

namespace {

using platform::Json;
using platform::gtk::BridgeRequestParts;
using platform::gtk::percent_decode;
using platform::gtk::read_bridge_request;

constexpr std::string_view ORIGIN = "http://127.0.0.1:47231";

// A POST from ORIGIN with no Referer.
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

// "?payload=bytes" selects the bytes kind. Otherwise, including when there is no query, the kind
// is json. The body is passed on unchanged, even when it is empty or invalid JSON.
TEST(BridgeRequest, TheBodyIsHandedOnAsSentWithItsKind) {
    using platform::PageCallBody;
    const struct {
        std::string_view uri;
        std::string body;
        PageCallBody::Kind kind;
    } cases[] = {
        {"ipc://localhost/echo", R"({"a":[1,"x"]})", PageCallBody::Kind::json},
        // Not read here: the platform reads (and refuses) it.
        {"ipc://localhost/echo", "{\"a\":", PageCallBody::Kind::json},
        {"ipc://localhost/echo", "", PageCallBody::Kind::json},
        {"ipc://localhost/echo?payload=bytes", std::string("\x00\x01{\xff", 4), PageCallBody::Kind::bytes},
        {"ipc://localhost/echo?payload=bytes", "{}", PageCallBody::Kind::bytes},
        {"ipc://localhost/echo?payload=json", "{}", PageCallBody::Kind::json},
    };
    for (const auto& c : cases) {
        auto request = read_bridge_request(post(c.uri, c.body));
        ASSERT_TRUE(request.ok()) << c.uri << ": " << request.error().text;
        EXPECT_EQ(request->body.kind, c.kind) << c.uri;
        EXPECT_EQ(request->body.data, c.body) << c.uri;
    }
}

// Each error's text must begin with error_start. A missing origin and an empty origin give the
// same error, and an empty method gets a message without a "not ..." suffix.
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
    };
    for (const auto& c : cases) {
        auto request = read_bridge_request(c.parts);
        ASSERT_FALSE(request.ok()) << c.parts.method << " " << c.parts.uri << " " << c.parts.body;
        EXPECT_EQ(request.error().text.rfind(c.error_start, 0), 0u) << request.error().text;
    }
}

// The Referer becomes the frame address only when it parses and has the same scheme, host and port
// as the calling origin. A bare origin serializes with a "/" path.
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

// A "%" followed by two hex digits (either case) is decoded. Otherwise the "%" stays literally:
// "%zz%41" → "%zzA", and "%%41" → "%A", because the first "%" is kept and the second escape is
// decoded.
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

// Success gives 200 with the value serialized as JSON (a null value becomes "null"). Failure gives
// 400. A refusal JSON-encodes its reason as a string, escaping quotes.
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
