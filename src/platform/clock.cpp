/*
 * Routes every time read and sleep through one Clock: the installed one if set, otherwise a
 * process-wide real clock over the std::chrono steady and system clocks. install_clock swaps the
 * pointer atomically and returns the old one, so a test can install its own clock and later
 * restore the previous one.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

class RealClock final : public Clock {
public:
    Instant now() override {
        return Instant{std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch())
                           .count()};
    }
    void sleep(Duration d) override {
        // A zero or negative duration returns at once without sleeping.
        if (d > Duration::zero()) {
            std::this_thread::sleep_for(d);
        }
    }
    std::optional<Duration> wall_since_epoch() override {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        // A system clock set before the epoch gives nothing instead of a negative duration.
        if (since < std::chrono::system_clock::duration::zero()) {
            return std::nullopt;
        }
        return std::chrono::duration_cast<Duration>(since);
    }
};

std::atomic<Clock*> installed{nullptr};

Clock& current() {
    Clock* c = installed.load(std::memory_order_acquire);
    return c != nullptr ? *c : real_clock();
}

}  // namespace

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

Clock* install_clock(Clock* clock) { return installed.exchange(clock, std::memory_order_acq_rel); }

Instant read_monotonic_clock() { return current().now(); }

Duration elapsed_since_instant(Instant since) {
    Instant now = read_monotonic_clock();
    // A `since` later than now yields zero instead of a negative duration.
    return now < since ? Duration::zero() : Duration(now.ns - since.ns);
}

void pause_current_thread(Duration d) { current().sleep(d); }

std::optional<Duration> read_wall_clock_since_epoch() { return current().wall_since_epoch(); }

namespace detail {
Clock& current_clock() { return current(); }
}  // namespace detail

}  // namespace platform
