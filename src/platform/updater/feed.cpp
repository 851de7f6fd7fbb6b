/*
 * Turns an update feed's JSON text into an optional Update. parse_update_feed parses the text
 * without exceptions and reads "version", "notes" and "pub_date" through optional_string.
 * pick_package then takes the package either from the "platforms" object, under the first target
 * key present, or from top-level "url" and "signature", and read_package checks both fields. The
 * offered version is compared with the current one only after every part of the document has
 * passed.
 */
#include "platform/updater/feed.h"

#include <nlohmann/json.hpp>

#include "platform/updater/url_check.h"

namespace platform {
namespace {

using nlohmann::json;

// The member `key` of `object` as a string: nothing when absent or null, an error when of
// another type.
Result<std::optional<std::string>> optional_string(const json& object, const char* key) {
    const auto it = object.find(key);
    // A JSON null counts the same as a missing member, so "notes": null yields no notes rather
    // than an error.
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>{};
    }
    if (!it->is_string()) {
        return Error{std::string("the feed's \"") + key + "\" is not a string"};
    }
    return std::optional<std::string>{it->get<std::string>()};
}

struct Package {
    std::string url;
    std::string signature;
};

// {"url": ..., "signature": ...}, both required.
Result<Package> read_package(const json& object, const std::string& where) {
    if (!object.is_object()) {
        return Error{where + " is not an object"};
    }
    auto url = optional_string(object, "url");
    auto signature = optional_string(object, "signature");
    // Whichever field has the wrong type, the error is the same combined message;
    // optional_string's own text is dropped.
    if (!url || !signature) {
        return Error{where + ": \"url\" and \"signature\" must be strings"};
    }
    // The URL must be absolute with an http or https scheme, as judged by http_scheme_of. A
    // relative path or an "ftp:" address is refused here, long before any download.
    if (!url->has_value() || !updater_detail::http_scheme_of(**url)) {
        return Error{where + " has no absolute http(s) \"url\""};
    }
    if (!signature->has_value() || (*signature)->empty()) {
        return Error{where + " has no \"signature\""};
    }
    return Package{std::move(**url), std::move(**signature)};
}

// A non-null "platforms" member wins over any top-level url and signature. The first key found
// decides: if that entry is broken, the error is returned and later keys are not tried.
Result<Package> pick_package(const json& feed, const std::vector<std::string>& keys) {
    const auto platforms = feed.find("platforms");
    if (platforms != feed.end() && !platforms->is_null()) {
        if (!platforms->is_object()) {
            return Error{"the feed's \"platforms\" is not an object"};
        }
        for (const std::string& key : keys) {
            const auto entry = platforms->find(key);
            if (entry != platforms->end()) {
                return read_package(*entry, "the feed's platform \"" + key + "\"");
            }
        }
        // Builds a list for the error message. For example, keys {"linux-x86_64-deb",
        // "linux-x86_64"} give "linux-x86_64-deb", "linux-x86_64" (each in quotes).
        std::string tried;
        for (const std::string& key : keys) {
            tried += (tried.empty() ? "\"" : ", \"") + key + "\"";
        }
        return Error{"the feed lists no package for this program's target (tried " + tried + ")"};
    }
    if (feed.contains("url") || feed.contains("signature")) {
        return read_package(feed, "the feed");
    }
    return Error{"the feed has neither \"platforms\" nor \"url\" and \"signature\""};
}

}  // namespace

// Example: ("linux", "x86_64", "deb") gives {"linux-x86_64-deb", "linux-x86_64"}, while an empty
// kind gives only {"linux-x86_64"}.
std::vector<std::string> target_keys(std::string_view os, std::string_view arch, std::string_view kind) {
    std::string base = std::string(os) + "-" + std::string(arch);
    if (kind.empty()) {
        return {base};
    }
    return {base + "-" + std::string(kind), base};
}

Result<std::optional<Update>> parse_update_feed(std::string_view text, const SemanticVersion& current,
                                                const std::vector<std::string>& keys) {
    // With allow_exceptions set to false, malformed text produces a discarded value instead of
    // throwing, and that case is tested next.
    const json feed = json::parse(text.begin(), text.end(), nullptr, false);
    if (feed.is_discarded()) {
        return Error{"the feed is not valid JSON"};
    }
    if (!feed.is_object()) {
        return Error{"the feed is not a JSON object"};
    }
    auto version_text = optional_string(feed, "version");
    if (!version_text) {
        return version_text.error();
    }
    if (!version_text->has_value()) {
        return Error{"the feed has no \"version\""};
    }
    std::string version = std::move(**version_text);
    // Only one leading "v" is removed, so "vv1.0.0" still reaches parse_version with a "v" and
    // fails there.
    if (!version.empty() && version.front() == 'v') {
        version.erase(0, 1);  // "v1.2.3" is a common way of writing a version
    }
    auto offered = parse_version(version);
    if (!offered) {
        return Error{"the feed's version: " + offered.error().text};
    }
    auto notes = optional_string(feed, "notes");
    if (!notes) {
        return notes.error();
    }
    auto pub_date = optional_string(feed, "pub_date");
    if (!pub_date) {
        return pub_date.error();
    }
    // The whole document is checked before the versions are compared, so that a broken
    // feed shows up as such even when it offers nothing new.
    auto package = pick_package(feed, keys);
    if (!package) {
        return package.error();
    }
    // An equal version offers nothing. Only a strictly greater offered version produces an Update.
    if (compare_versions(*offered, current) <= 0) {
        return std::optional<Update>{};
    }
    return std::optional<Update>{Update{std::move(version), std::move(package->url),
                                        std::move(package->signature), std::move(*notes),
                                        std::move(*pub_date)}};
}

}  // namespace platform
