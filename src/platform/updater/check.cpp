// The update check: each feed address in turn until one gives a usable answer.
#include <string>

#include "platform/updater/http_get.h"
#include "platform/updater/updater.h"

namespace platform {
namespace {

constexpr std::size_t kMaxFeedBytes = 1 << 20;

}  // namespace

Result<std::optional<Update>> check_for_update(const UpdaterSettings& settings) {
    std::string failures;
    for (const std::string& endpoint : settings.endpoints) {
        updater_detail::HttpRequest request;
        request.url = endpoint;
        request.accept = "application/json";
        request.user_agent = settings.user_agent;
        request.max_body = kMaxFeedBytes;
        auto response = updater_detail::http_get(request);
        if (!response) {
            failures += (failures.empty() ? "" : "; ") + response.error().text;
            continue;
        }
        const long status = response->status;
        if (status < 200 || status > 299) {
            failures += (failures.empty() ? "" : "; ") + endpoint + ": HTTP status " + std::to_string(status);
            continue;
        }
        if (status == 204) {
            return std::optional<Update>{};
        }
        // The first endpoint that answers with a document decides; a broken document is
        // an error, not a reason to ask elsewhere.
        const std::string_view text(reinterpret_cast<const char*>(response->body.data()),
                                    response->body.size());
        auto update =
            parse_update_feed(text, settings.current_version,
                              target_keys(settings.target_os, settings.target_arch, settings.installer_kind));
        if (!update) {
            return Error{endpoint + ": " + update.error().text};
        }
        return update;
    }
    if (failures.empty()) {
        return Error{"no update endpoint is configured"};
    }
    return Error{"no update endpoint gave a usable answer: " + failures};
}

}  // namespace platform
