/*
 * Performs one blocking HTTP GET per call through libcurl. http_get initialises libcurl once per
 * process, refuses addresses that are not absolute http(s), and configures an easy handle with TLS
 * verification, limited redirects, time and stall limits, and a size cap. on_write receives the
 * body through a Transfer on http_get's stack that ties the request, handle and response together.
 * It keeps only 2xx bodies, enforces max_body and forwards chunks to on_chunk. After the transfer,
 * the flags set by on_write are checked before libcurl's own result code, so an oversized body or
 * a throwing callback gets its own message.
 */
#include "platform/updater/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/updater/url_check.h"

namespace platform::updater_detail {
namespace {

// With these deleters, the easy handle and the header list are freed on every early return from
// http_get.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

constexpr long kConnectTimeoutSeconds = 15;
// For a feed request, the whole transfer including redirects must finish within 60 seconds. Bulk
// requests drop this limit and rely on the stall limit instead.
constexpr long kFeedTimeoutSeconds = 60;
// A download that moves less than 1 byte per second for this long is given up.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

// curl_global_init is not thread-safe; run it once for the whole process.
Result<void> init_curl_once() {
    static std::once_flag once;
    // The code is kept static, so every later caller sees the outcome of the single
    // initialisation. A failed initialisation is reported again on each call and is never retried.
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) {
        return Error{std::string("libcurl could not be initialised: ") + curl_easy_strerror(code)};
    }
    return success();
}

// The Transfer is passed to on_write through CURLOPT_WRITEDATA. The flags record why on_write
// stopped the transfer, because curl_easy_perform reports only a generic write error.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* handle = nullptr;
    HttpResponse response;
    bool too_large = false;
    bool callback_failed = false;
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    // The status is read for each chunk, so the bodies of redirect and error answers along the way
    // are dropped and never count against max_body.
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        return len;  // the body of a refusal is of no use
    }
    // The cap is checked before appending. For example, with max_body 1048576, a held body of
    // 1048000 bytes and a chunk of 1000 bytes, the total of 1049000 exceeds the cap and the
    // transfer stops.
    if (t->response.body.size() + len > t->request->max_body) {
        t->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->response.body.insert(t->response.body.end(), data, data + len);
    if (t->request->on_chunk) {
        // libcurl gives -1 when the server announced no length, and the callback then receives no
        // value.
        curl_off_t total = -1;
        std::optional<std::uint64_t> announced;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK &&
            total >= 0) {
            announced = static_cast<std::uint64_t>(total);
        }
        // An exception must not unwind through libcurl's C frames; it ends the transfer.
        try {
            t->request->on_chunk(len, announced);
        } catch (...) {
            t->callback_failed = true;
            return CURL_WRITEFUNC_ERROR;
        }
    }
    return len;
}

}  // namespace

Result<HttpResponse> http_get(const HttpRequest& request) {
    if (auto init = init_curl_once(); !init) {
        return init.error();
    }
    const auto scheme = http_scheme_of(request.url);
    if (!scheme) {
        return Error{"not an absolute http or https address: " + request.url};
    }
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        return Error{"libcurl could not create a transfer"};
    }
    HeaderList headers;
    const std::string accept = "Accept: " + request.accept;
    // A null list from curl_slist_append means the allocation failed. The list is only handed to
    // the HeaderList once it is known to be non-null.
    curl_slist* list = curl_slist_append(nullptr, accept.c_str());
    if (list == nullptr) {
        return Error{"out of memory for request headers"};
    }
    headers.reset(list);

    Transfer transfer;
    transfer.request = &request;
    transfer.handle = easy.get();
    // libcurl writes its message into this buffer during the transfer, so the buffer must stay
    // alive until curl_easy_perform returns.
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* h = easy.get();
    // Redirects may not leave https once the request started on it.
    const char* redirect_protocols = *scheme == "https" ? "https" : "http,https";
    // Every option is set before any result is checked. A single refused option is enough to
    // abandon the request with libcurl's reason.
    const CURLcode setup[] = {
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()),
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L),
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()),
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str()),
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols),
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects),
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds),
        curl_easy_setopt(h, CURLOPT_TIMEOUT, request.bulk ? 0L : kFeedTimeoutSeconds),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds),
        // Worker threads must not get signals from name resolution time-outs.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write),
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer),
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body)),
    };
    for (CURLcode c : setup) {
        if (c != CURLE_OK) {
            return Error{std::string("libcurl refused a transfer option: ") + curl_easy_strerror(c)};
        }
    }

    const CURLcode code = curl_easy_perform(h);
    // This is checked before the general failure case, because on_write's refusal makes
    // curl_easy_perform return a plain write error that would otherwise hide the size cause.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return Error{request.url + ": the answer is larger than " + std::to_string(request.max_body) +
                     " bytes"};
    }
    if (transfer.callback_failed) {
        return Error{request.url + ": the progress callback failed"};
    }
    if (code != CURLE_OK) {
        // The error buffer is usually more specific, for example naming a host or certificate, so
        // libcurl's generic text is used only when the buffer is empty.
        const std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
        return Error{request.url + ": " + detail};
    }
    // The final status after redirects decides. A non-2xx answer is returned with an empty body,
    // as the header promises.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    if (!is_success(transfer.response.status)) {
        transfer.response.body.clear();
    }
    return std::move(transfer.response);
}

}  // namespace platform::updater_detail
