#include "platform/gtk/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

bool failed_at_network_level(const GError* error) {
    if (error == nullptr) {
        return false;
    }
    // libsoup passes GIO's own errors on: the socket's, the resolver's and TLS's.
    if (error->domain == G_IO_ERROR) {
        return error->code != G_IO_ERROR_CANCELLED;
    }
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) {
        return true;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED;
    }
    return false;
}

}  // namespace platform::gtk
