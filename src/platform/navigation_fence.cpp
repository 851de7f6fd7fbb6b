#include "platform/navigation_fence.h"

#include <nlohmann/json.hpp>

namespace platform {
namespace {

// A literal text as a pattern of the content-blocker regular expressions.
std::string literal(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::string_view(".*+?^$()[]{}|\\/").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// Every address of `scheme`.
std::string scheme_pattern(const std::string& scheme) {
    return '^' + literal(scheme) + ':';
}

nlohmann::json rule(std::string url_filter, const char* action, const char* resource_type = "top-document") {
    return {{"trigger", {{"url-filter", std::move(url_filter)}, {"resource-type", {resource_type}}}},
            {"action", {{"type", action}}}};
}

}  // namespace

std::string content_blocker_rules(const NavigationFence& fence) {
    auto rules = nlohmann::json::array();
    rules.push_back(rule(".*", "block"));
    // The patterns have no alternatives and no look-ahead: "not http or https" is spelled
    // out one character at a time.
    for (const char* other_scheme : {"^[^h]", "^h[^t]", "^ht[^t]", "^htt[^p]", "^http[^s:]", "^https[^:]"}) {
        rules.push_back(rule(other_scheme, "ignore-previous-rules"));
    }
    for (const auto& scheme : fence.refused_schemes) {
        rules.push_back(rule(scheme_pattern(scheme), "block"));
    }
    // A blob: address holds its maker's origin: "blob:https://host[:port]/<id>".
    rules.push_back(rule("^blob:", "block"));
    for (const auto& origin : fence.blob_origins) {
        rules.push_back(rule("^blob:" + literal(origin) + "/", "ignore-previous-rules"));
    }
    // The host is followed by the path or a port, never by anything else: an address whose
    // user name or password is an allowed host ("http://127.0.0.1:1@example.com/") is held.
    for (const auto& host : fence.web_hosts) {
        rules.push_back(rule("^https?://" + literal(host) + "/", "ignore-previous-rules"));
        rules.push_back(rule("^https?://" + literal(host) + ":[0-9]+/", "ignore-previous-rules"));
    }
    return rules.dump();
}

std::string no_document_rules(const std::string& scheme) {
    return nlohmann::json::array({rule(scheme_pattern(scheme), "block", "document")}).dump();
}

}  // namespace platform
