/*
 * Serves the page bridge's custom scheme. WebKit hands each request to on_scheme_request, which
 * captures it as a RequestHead and reads any body asynchronously in bounded chunks. dispatch then
 * parses the request and hands a PageCall to the endpoint's handler. The Endpoint is shared by
 * PageBridge and the web context's registration, so a request arriving after the bridge is
 * destroyed still finds it, with emptied callbacks, and is refused. Each accepted call carries a
 * send_reply closure that owns a ReplyChannel, which finishes the WebKit request on the UI thread
 * whichever thread the reply comes from.
 */
#include "platform/gtk/gtk_bridge.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_bridge_request.h"
#include "platform/gtk/gtk_main_context.h"

namespace platform::gtk {

// Owned jointly by PageBridge and the copy registered with the web context; the bridge's
// destructor empties both callbacks so that late requests get a refusal instead of reaching a
// handler.
struct PageBridge::Endpoint {
    WindowOfWebView window_of;
    CallHandler on_call;
};

namespace {

using SoupHeadersPtr = GPtr<SoupMessageHeaders, soup_message_headers_unref>;

// Only two statuses reach here: 200 from a successful reply, and 400 from a failed reply or a
// refusal.
const char* reason_phrase(int status) {
    return status == 200 ? "OK" : "Bad Request";
}

// Finishes a request with the response. UI thread only.
void finish_request(WebKitURISchemeRequest* request, const std::string& origin,
                    const BridgeResponse& response) {
    // g_bytes_new copies the body, so the response stream does not depend on `response` outliving
    // this call.
    GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                          reason_phrase(response.status));
    webkit_uri_scheme_response_set_content_type(reply.get(), "application/json");
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    // The page reads the reply through CORS: allow exactly the calling frame's origin.
    if (!origin.empty()) {
        soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin", origin.c_str());
    }
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    // release hands our reference to the header set over to the response.
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// The one reply of one call. Whatever copy of the sender goes last answers a call that
// nobody answered, so that the page's promise always settles.
class ReplyChannel {
public:
    // Holds its own reference to the request, so the request stays valid however long the handler
    // takes to reply.
    ReplyChannel(GObjectPtr<WebKitURISchemeRequest> request, std::string origin)
        : request_(std::move(request)), origin_(std::move(origin)) {}
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    ~ReplyChannel() {
        if (request_) {
            send(bridge_refusal("the command was dropped without a reply"));
        }
    }

    // Only the first call does anything: request_ is emptied before the finish runs, so later
    // calls and the destructor return at once.
    void send(const BridgeResponse& response) {
        if (!request_) {
            return;
        }
        // The request moves into the task, so the finish can still run on the main context after
        // this channel is gone.
        auto finish = [request = std::move(request_), origin = origin_, response] {
            finish_request(request.get(), origin, response);
        };
        request_.reset();
        // Requests are finished on the UI thread only; a reply from another thread is queued to
        // the default main context, in order.
        if (is_ui_thread()) {
            finish();
        } else {
            post_to_main_context(std::move(finish));
        }
    }

private:
    GObjectPtr<WebKitURISchemeRequest> request_;
    std::string origin_;
};

struct RequestHead {
    std::shared_ptr<PageBridge::Endpoint> endpoint;
    GObjectPtr<WebKitURISchemeRequest> request;
    std::string method;
    std::optional<std::string> origin;
    std::optional<std::string> referer;
    std::string uri;
};

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Checks run in order: a malformed request, a shut-down bridge, then an unknown web view, and each
// failure finishes the request at once with a 400 refusal. Testing on_call before calling
// window_of means the emptied window_of of a destroyed bridge is never invoked.
void dispatch(const RequestHead& head, std::string_view body) {
    WebKitURISchemeRequest* request = head.request.get();
    const std::string origin = head.origin.value_or("");
    auto parsed =
        read_bridge_request(BridgeRequestParts{head.method, head.origin, head.referer, head.uri, body});
    if (!parsed) {
        finish_request(request, origin, bridge_refusal(parsed.error().text));
        return;
    }
    if (!head.endpoint->on_call) {
        finish_request(request, origin, bridge_refusal("the application is shutting down"));
        return;
    }
    auto label = head.endpoint->window_of(webkit_uri_scheme_request_get_web_view(request));
    if (!label) {
        finish_request(request, origin,
                       bridge_refusal("the request comes from no window of this application"));
        return;
    }
    PageCall call;
    // The one window label names both the web view and the window.
    call.webview_label = *label;
    call.window_label = *label;
    call.frame_origin = std::move(parsed->frame_origin);
    call.frame_url = std::move(parsed->frame_url);
    call.command = std::move(parsed->command);
    call.body = std::move(parsed->body);
    // Shared because send_reply is a copyable std::function; the channel lives until the last copy
    // goes.
    call.send_reply = [channel = std::make_shared<ReplyChannel>(head.request, origin)](CommandReply reply) {
        channel->send(bridge_response(reply));
    };
    head.endpoint->on_call(std::move(call));
}

// The body is read in chunks and no further than one byte past the platform's bound:
// a larger call is refused by the platform's reading anyway, so the rest is never held.
constexpr gsize BODY_CHUNK_BYTES = gsize{64} * 1024;

struct BodyRead {
    RequestHead head;
    GObjectPtr<GInputStream> stream;
    std::string body;
};

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data);

void read_body_chunk(std::unique_ptr<BodyRead> read) {
    // body.size() is at most MAX_PAGE_REQUEST_BYTES here, because on_body_chunk recurses only
    // then, so the subtraction cannot wrap; with exactly that many bytes held, wanted is 1.
    const gsize wanted = std::min<gsize>(BODY_CHUNK_BYTES, MAX_PAGE_REQUEST_BYTES + 1 - read->body.size());
    GInputStream* stream = read->stream.get();
    // Ownership of the BodyRead passes through the callback's user data and is taken back in
    // on_body_chunk.
    g_input_stream_read_bytes_async(stream, wanted, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                    read.release());
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    // Retakes ownership, so the read state is freed on every path out of this callback.
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* raw_error = nullptr;
    GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error) {
        finish_request(read->head.request.get(), read->head.origin.value_or(""),
                       bridge_refusal(std::string("cannot read the request: ") + error->message));
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
    read->body.append(bytes, size);
    // A zero-size chunk marks the end of the stream. A body past the bound stops being read with
    // MAX_PAGE_REQUEST_BYTES + 1 bytes held and is dispatched as it is.
    if (size > 0 && read->body.size() <= MAX_PAGE_REQUEST_BYTES) {
        read_body_chunk(std::move(read));
        return;
    }
    dispatch(read->head, read->body);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    RequestHead head;
    // data is the heap shared_ptr registered in the constructor; copying it keeps the endpoint
    // alive along this request's whole asynchronous path.
    head.endpoint = *static_cast<std::shared_ptr<PageBridge::Endpoint>*>(data);
    // Takes a new reference, since the request must outlive this handler while its body is read.
    head.request = GObjectPtr<WebKitURISchemeRequest>::ref(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    head.method = method != nullptr ? method : "";
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    head.origin = header(headers, "Origin");
    head.referer = header(headers, "Referer");
    head.uri = webkit_uri_scheme_request_get_uri(request);

    // The body stream comes back owned, hence adopt; a request without one is dispatched at once
    // with an empty body.
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) {
        dispatch(head, {});
        return;
    }
    read_body_chunk(std::make_unique<BodyRead>(BodyRead{std::move(head), std::move(body), {}}));
}

// Destroy notify of the scheme registration: drops the context's share of the endpoint.
void free_endpoint(gpointer data) {
    delete static_cast<std::shared_ptr<PageBridge::Endpoint>*>(data);
}

}  // namespace

PageBridge::PageBridge(WebKitWebContext* context, WindowOfWebView window_of, CallHandler on_call)
    : endpoint_(std::make_shared<Endpoint>(Endpoint{std::move(window_of), std::move(on_call)})) {
    // The context keeps its own reference: a request may still arrive while it lives.
    webkit_web_context_register_uri_scheme(context, BRIDGE_SCHEME, on_scheme_request,
                                           new std::shared_ptr<Endpoint>(endpoint_), free_endpoint);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, BRIDGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, BRIDGE_SCHEME);
}

PageBridge::~PageBridge() {
    // Requests in flight still hold the endpoint, so clearing the callbacks is what refuses them
    // in dispatch; calls already handed over keep their own ReplyChannel.
    endpoint_->on_call = nullptr;
    endpoint_->window_of = nullptr;
}

}  // namespace platform::gtk
