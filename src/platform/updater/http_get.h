// A blocking HTTP GET through libcurl, as the updater uses it: TLS verified, a few
// redirects followed, bounded time and size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform::updater_detail {

struct HttpRequest {
    std::string url;
    std::string accept;
    std::string user_agent;
    std::size_t max_body = 0;  // larger bodies fail the request
    bool bulk = false;         // a package download: no overall time limit, only a stall limit
    // Called for each chunk of a 2xx body, with the announced length when there is one.
    std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk;
};

struct HttpResponse {
    long status = 0;
    std::vector<std::uint8_t> body;  // only kept for 2xx answers
};

// A transport failure (no connection, TLS, time-out, too large) is an error; any HTTP
// status is a response.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace platform::updater_detail
