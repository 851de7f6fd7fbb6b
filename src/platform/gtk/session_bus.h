// The session bus as every service of this backend holds it.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/result.h"

namespace platform::gtk {

// The process's shared session-bus connection, with exit-on-close turned off: GIO ends
// the process when the bus drops a connection (a message the bus refuses, a bus that
// goes away), and no bus event may end this program. A dropped connection stays closed;
// what uses it afterwards fails on its own. An error, GIO's text, when there is no session bus.
Result<GObjectPtr<GDBusConnection>> session_bus();

// Turns exit-on-close off on a connection that GIO handed out elsewhere (the one that
// GApplication registered on). Nothing for none.
void keep_running_when_closed(GDBusConnection* connection);

}  // namespace platform::gtk
