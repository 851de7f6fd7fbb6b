// The signals that ask a desktop program to end: SIGTERM (a log-out, a `kill`), SIGINT
// (Ctrl-C in a terminal) and SIGHUP (the terminal went away).
#pragma once

#include <glib.h>

#include <array>
#include <functional>

namespace platform::gtk {

// While it lives, each of the three signals runs `on_signal` on the default main context
// instead of ending the process. UI thread only.
class ExitSignals {
public:
    explicit ExitSignals(std::function<void()> on_signal);
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    static gboolean dispatch(gpointer self);

    std::function<void()> on_signal_;
    std::array<guint, 3> sources_{};
};

}  // namespace platform::gtk
