// The UI thread of the Linux backend: the thread that runs the default GLib main
// context's loop, and a way for any thread to hand it work.
#pragma once

#include <functional>

namespace platform::gtk {

// Records the calling thread as the UI thread (the thread that initialises GTK).
void mark_ui_thread();
[[nodiscard]] bool is_ui_thread();

// Queues `task` on the default main context. It runs on whichever thread iterates that
// context (the UI thread once the loop runs), after the tasks queued before it, and
// never at once on the calling thread, even when nobody owns the context yet.
void post_to_main_context(std::function<void()> task);

}  // namespace platform::gtk
