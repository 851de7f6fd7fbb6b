/*
 * Routes the three exit signals through GLib unix signal sources to the stored callback, and
 * removes those sources on destruction.
 */
#include "platform/gtk/exit_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace platform::gtk {

ExitSignals::ExitSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    const std::array<int, 3> signals = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < signals.size(); ++i) {
        sources_[i] = g_unix_signal_add(signals[i], &ExitSignals::dispatch, this);
    }
}

ExitSignals::~ExitSignals() {
    for (guint source : sources_) {
        if (source != 0) {
            g_source_remove(source);
        }
    }
}

gboolean ExitSignals::dispatch(gpointer self) {
    static_cast<ExitSignals*>(self)->on_signal_();
    // Keeping the source lets a repeated signal call the callback again.
    return G_SOURCE_CONTINUE;
}

}  // namespace platform::gtk
