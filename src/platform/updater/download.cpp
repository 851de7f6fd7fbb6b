// The package download; only bytes whose signature verifies leave it.
#include "platform/updater/http_get.h"
#include "platform/updater/updater.h"

namespace platform {
namespace {

// The package is held in memory whole; anything larger is refused.
constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

}  // namespace

// Fetches the package as a bulk request, so only the stall limit applies, not an overall time-out.
// The body is capped at 1 GiB, and each chunk is reported to on_chunk. on_done runs once a 2xx
// transfer has finished but before the signature is checked, so it also fires for a package that
// is then refused. The bytes are returned only after verify_minisign accepts them against
// update.signature and the configured public key.
Result<std::vector<std::uint8_t>> download_update(const UpdaterSettings& settings, const Update& update,
                                                  const DownloadChunkCallback& on_chunk,
                                                  const DownloadDoneCallback& on_done) {
    updater_detail::HttpRequest request;
    request.url = update.url;
    request.accept = "application/octet-stream";
    request.user_agent = settings.user_agent;
    request.max_body = kMaxPackageBytes;
    request.bulk = true;
    request.on_chunk = on_chunk;
    auto response = updater_detail::http_get(request);
    if (!response) {
        return Error{"the package download failed: " + response.error().text};
    }
    // http_get reports any HTTP status as a response, not an error, so a 404 or 500 becomes an
    // error here.
    if (response->status < 200 || response->status > 299) {
        return Error{"the package download failed: " + update.url + ": HTTP status " +
                     std::to_string(response->status)};
    }
    if (on_done) {
        on_done();
    }
    if (auto verified = verify_minisign(response->body, update.signature, settings.pubkey_base64);
        !verified) {
        return Error{"the package's signature does not verify: " + verified.error().text};
    }
    // The body is moved out rather than copied, which matters for a package that can approach the
    // 1 GiB cap.
    return std::move(response->body);
}

}  // namespace platform
