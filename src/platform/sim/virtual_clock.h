// The simulated world's virtual clock and its scheduler.
//
// Virtual time moves only when nothing that the clock counts is running: every thread
// started through the platform is asleep (or has ended) and the simulated UI loop is
// idle. It then jumps to the earliest wake-up, but never past the limit that the test
// driver allows. Sleepers wake one at a time, in the order of their wake-up instant and,
// for equal instants, in the order in which they went to sleep; the next one wakes only
// when the one before has gone back to sleep or ended. That makes a run the same every
// time, as long as the threads only share data the way the platform lets them.
//
// The clock also holds the UI loop's queue (posted tasks and timers), because a post has
// to wake the idle loop under the same lock that decides whether time may move.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace platform::sim::detail {

class VirtualClock final : public Clock {
public:
    using Task = std::function<void()>;

    VirtualClock(Instant start, Duration wall_at_start);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // ---- Clock ----
    Instant now() override;
    void sleep(Duration d) override;
    std::optional<Duration> wall_since_epoch() override;
    void thread_started() override;
    void thread_ended() override;

    // ---- the test driver ----
    // The thread that drives the world (the test's own thread). It is not counted; when it
    // sleeps it is counted for the length of the sleep and lets time run to its wake-up.
    void set_driver_thread(std::thread::id id);
    // How long (real time) a driver's wait may last before the test is failed as hung.
    void set_watchdog(std::chrono::milliseconds limit);
    // Lets time run up to `t` and returns once time is `t` and the world is quiescent.
    void run_until(Instant t);
    // Waits until `done()` holds, and then until the world is at rest at that instant.
    // While `done()` does not hold, time may run up to `limit` whenever the world is
    // quiescent. Returns false when the world is quiescent at `limit` and `done()` still
    // does not hold. `done` is called under the clock's lock, from any thread: it must not
    // call into the clock and must only take locks that are never held while calling into it.
    bool wait_for(const std::function<bool()>& done, Instant limit);
    // Wakes the driver so that it looks at its `done()` again.
    void notify_driver();

    // ---- the UI loop ----
    // Counts the UI thread, before it exists.
    void ui_loop_starting();
    // The UI thread is done; queued tasks are dropped and later posts refused.
    void ui_loop_ended();
    // Queues `task` to run on the UI loop `delay` after now. False (and the task is
    // destroyed, outside the lock) when the loop has ended.
    bool post(Task task, Duration delay = Duration::zero());
    // Called by the UI loop: the next task that is due, waiting (idle) until one is;
    // nothing once the loop is asked to quit.
    std::optional<Task> next_ui_task();
    // Asks the loop to end with `code`; the first request's code is kept.
    void request_quit(int code);
    [[nodiscard]] std::optional<int> quit_code();
    [[nodiscard]] bool ui_loop_running();
    // Waits (as the driver, time standing still) until the UI thread is done.
    void wait_for_ui_end();

    // Ends the world: time no longer moves, and every thread that sleeps on this clock,
    // now or later, leaves its sleep by throwing ClockEnded.
    void shutdown();
    // After shutdown(): waits (at most `limit`, real time) until every counted thread has
    // ended. False when some are still running then.
    bool wait_for_threads_to_end(std::chrono::milliseconds limit);
    // After shutdown(): holds `owner` (what this clock lives in) until the last counted
    // thread has ended, so that its end still finds the clock; at once when none is left.
    void keep_while_threads_run(std::shared_ptr<void> owner);

    // A one-line description of the scheduler's state, for failure reports.
    std::string describe();

private:
    struct Sleeper {
        Instant wake;
        std::uint64_t seq = 0;
        bool woken = false;
        bool ended = false;  // woken by the clock's end
        std::condition_variable cv;
    };
    using Key = std::pair<std::int64_t, std::uint64_t>;

    [[nodiscard]] std::int64_t runnable_locked() const {
        return counted_ - static_cast<std::int64_t>(sleepers_.size());
    }
    // One counted thread fewer; after shutdown(), the last one takes the owner along.
    [[nodiscard]] std::shared_ptr<void> count_down_locked();
    // Wakes the next sleeper when nothing runs, or lets time reach the limit.
    void advance_locked();
    void insert_sleeper_locked(Sleeper& s);
    void erase_sleeper_locked(Sleeper& s);
    // Whether the world has nothing more to do up to the limit.
    [[nodiscard]] bool settled_locked() const;
    void wake_ui_locked();
    void wait_as_driver(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop);
    [[noreturn]] void fail_hung(std::unique_lock<std::mutex>& lock, const char* what);
    std::string describe_locked() const;

    std::mutex mutex_;
    std::condition_variable driver_cv_;

    Instant now_;
    Instant start_;
    Duration wall_at_start_;
    Instant limit_;
    std::int64_t counted_ = 0;
    std::uint64_t next_seq_ = 0;
    std::map<Key, Sleeper*> sleepers_;
    std::optional<std::thread::id> driver_;
    const std::function<bool()>* driver_done_ = nullptr;  // what the driver waits for
    std::chrono::milliseconds watchdog_{20000};
    bool shutdown_ = false;
    std::shared_ptr<void> owner_;  // see keep_while_threads_run()

    // The UI loop.
    enum class UiState { not_started, running, ended };
    UiState ui_state_ = UiState::not_started;
    std::map<Key, Task> timers_;
    Sleeper* ui_sleeper_ = nullptr;  // set while the loop is idle
    bool quit_requested_ = false;
    std::optional<int> quit_code_;
};

}  // namespace platform::sim::detail
