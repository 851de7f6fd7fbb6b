// The monotonic clock and sleeping go through the platform, so that the simulated
// backend can run a long scenario on a virtual clock.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

using Duration = std::chrono::nanoseconds;

// A reading of the monotonic (steady) clock, in nanoseconds since an arbitrary start.
struct Instant {
    std::int64_t ns = 0;
    auto operator<=>(const Instant&) const = default;  // NOLINT(modernize-use-nullptr)
    Instant operator+(Duration d) const { return Instant{ns + d.count()}; }
};

Instant read_monotonic_clock();
// Time elapsed since `since`; an instant that lies ahead of now gives zero.
Duration elapsed_since_instant(Instant since);
// Sleeps for `d`; on a clock that has ended it throws ClockEnded instead.
void pause_current_thread(Duration d);
// Wall-clock time since the Unix epoch; nothing when the clock lies before it.
std::optional<Duration> read_wall_clock_since_epoch();

// What a sleep throws on a clock that has ended (the simulated backend's, once its world
// is over), so that a thread asleep there unwinds and ends instead of waiting for a time
// that never comes. It is no std::exception, so that handlers of those let it pass; a
// handler that takes everything and goes on sleeping only meets it again.
struct ClockEnded {};

// The clock behind the functions above. The real one is installed by default; the
// simulated backend installs a virtual one for the life of a test.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() = 0;
    virtual void sleep(Duration d) = 0;
    virtual std::optional<Duration> wall_since_epoch() = 0;
    // A thread that the platform started enters and leaves the clock's view.
    virtual void thread_started() {}
    virtual void thread_ended() {}
};

Clock& real_clock();
// Installs `clock` (nullptr: the real clock again); returns the previous one.
Clock* install_clock(Clock* clock);

}  // namespace platform
