// Which failed loads say that the server is gone: only those may empty the page.
#include "platform/gtk/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

// One failed load to try: a GError domain and code, a label that also serves as the error's
// message, and whether failed_at_network_level must answer true for it.
struct Case {
    const char* what;
    GQuark domain;
    int code;
    bool network;
};

// Only failures that leave the server unreachable or not understood count. Refused, reset,
// timed-out and unreachable connections, unresolved names, bad certificates and generic transport
// errors all count. Cancellations, unknown schemes, missing files, policy, plug-in and download
// errors do not.
TEST(LoadFailure, OnlyAServerThatCannotBeReachedOrSpokenTo) {
    // The errors as WebKitGTK 2.50 reports them for each way tried on it.
    const Case cases[] = {
        {"connection refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {"connection reset", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
        {"name not resolved", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true},
        {"transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true},
        {"network, unspecified", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, true},
        {"superseded by a newer navigation", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
        {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
        {"another application's scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
        {"no such file", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, false},
        {"a download, a top-level data: address", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
        {"cannot show the address", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, false},
        {"restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, false},
        {"content blocker", WEBKIT_POLICY_ERROR, 104, false},
        {"plug-in", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_FAILED, false},
        {"download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false},
    };
    for (const auto& c : cases) {
        // A real GError is built so the function sees the same domain quark and code a load would
        // give; g_error_new_literal takes the label as the message, not as a printf format.
        GError* error = g_error_new_literal(c.domain, c.code, c.what);
        // Streaming c.what names the failing case, since every row is checked at this one line.
        EXPECT_EQ(platform::gtk::failed_at_network_level(error), c.network) << c.what;
        // Freed on each pass after the check, so the loop over all rows leaks nothing.
        g_error_free(error);
    }
    // No error at all must not count as a network failure.
    EXPECT_FALSE(platform::gtk::failed_at_network_level(nullptr));
}

}  // namespace
