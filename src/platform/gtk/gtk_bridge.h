// The page bridge on WebKitGTK: a custom URI scheme on the web context that receives the
// pages' calls (see gtk_bridge_request.h for the wire format) and hands each to the
// platform core as a PageCall, with the caller named by the engine: the Origin header
// for the calling frame and the requesting web view for the window.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"

namespace platform::gtk {

class PageBridge {
public:
    // The label of the window that shows `web_view`; nothing for a web view of no window.
    using WindowOfWebView = std::function<std::optional<std::string>(WebKitWebView* web_view)>;
    using CallHandler = std::function<void(PageCall call)>;

    // Registers the scheme on `context` (secure and CORS-enabled, so that pages of any
    // origin can POST to it without a preflight). UI thread only; once per context.
    PageBridge(WebKitWebContext* context, WindowOfWebView window_of, CallHandler on_call);
    // Later requests are refused; calls already handed over still get their reply.
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    struct Endpoint;

private:
    std::shared_ptr<Endpoint> endpoint_;
};

}  // namespace platform::gtk
