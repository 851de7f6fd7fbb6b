// What a failed load of a page says about its server.
#pragma once

#include <glib.h>

namespace platform::gtk {

// Whether `error`, the reason a load failed, says that the server could not be reached or
// spoken to: the connection was refused, reset or timed out, the name did not resolve,
// TLS failed, or the transport failed. A load superseded by a newer navigation,
// interrupted by a policy decision or a download, refused by the engine itself (a page's
// top-level data: navigation, a blocked port) or by a content blocker says nothing of
// the sort.
bool failed_at_network_level(const GError* error);

}  // namespace platform::gtk
