/*
 * Parses a text with libcurl's URL API and returns its scheme only when it is http or https and a
 * non-empty host is present. The handle and every string libcurl hands back are released by
 * unique_ptr deleters, so each early return frees them.
 */
#include "platform/updater/url_check.h"

#include <curl/curl.h>

#include <memory>

namespace platform::updater_detail {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

CurlString url_part(CURLU* u, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(u, part, &raw, 0) != CURLUE_OK) {
        return nullptr;
    }
    return CurlString(raw);
}

}  // namespace

std::optional<std::string> http_scheme_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    // Without CURLU_DEFAULT_SCHEME the parser refuses texts that name no scheme.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const CurlString scheme = url_part(u.get(), CURLUPART_SCHEME);
    const CurlString host = url_part(u.get(), CURLUPART_HOST);
    // A host that is present but empty is refused just like a missing one.
    if (!scheme || !host || host.get()[0] == '\0') {
        return std::nullopt;
    }
    std::string s = scheme.get();
    if (s != "http" && s != "https") {
        return std::nullopt;
    }
    return s;
}

}  // namespace platform::updater_detail
