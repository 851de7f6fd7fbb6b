/*
 * Runs virtual time for the simulated world. Time moves only when runnable_locked() reports no
 * running thread, and then jumps straight to the earliest wake-up within a limit set by the
 * driving test. Sleeping threads wait in an ordered map keyed by wake time and a sequence number,
 * so threads due at the same instant wake in the order they slept. The idle UI loop is one such
 * sleeper, and its queued tasks sit in a second map with the same kind of key. The driver
 * (run_until, wait_for) raises the limit, waits until the world rests, then pins the limit back to
 * now; shutdown() wakes every sleeper to throw ClockEnded.
 */
#include "platform/sim/virtual_clock.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace platform::sim::detail {
namespace {

// The idle UI loop's wake time when no task is queued; seconds_text prints it as "never".
constexpr std::int64_t FOREVER = std::numeric_limits<std::int64_t>::max();

std::string seconds_text(std::int64_t ns) {
    if (ns == FOREVER) {
        return "never";
    }
    std::ostringstream out;
    out.precision(9);
    // For example, 1500000000 ns prints as "1.500000000 s".
    out << std::fixed << static_cast<double>(ns) / 1e9 << " s";
    return out.str();
}

}  // namespace

// The limit starts equal to the start time, so nothing advances before a driver raises it.
VirtualClock::VirtualClock(Instant start, Duration wall_at_start)
    : now_(start), start_(start), wall_at_start_(wall_at_start), limit_(start) {}

VirtualClock::~VirtualClock() = default;

Instant VirtualClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

std::optional<Duration> VirtualClock::wall_since_epoch() {
    std::lock_guard lock(mutex_);
    // Wall time moves with virtual time: 3 s after the start, it is wall_at_start_ plus 3 s.
    return wall_at_start_ + Duration(now_.ns - start_.ns);
}

void VirtualClock::thread_started() {
    std::lock_guard lock(mutex_);
    ++counted_;
}

void VirtualClock::thread_ended() {
    std::shared_ptr<void> owner;
    {
        std::lock_guard lock(mutex_);
        owner = count_down_locked();
    }
    // Let go outside the lock: the last thread of an ended world takes this clock along.
}

// A thread leaving the count may let time advance. After shutdown the driver is woken to recheck
// the count, and the thread that brings it to zero receives the owner, which is then destroyed
// once that thread has released the lock.
std::shared_ptr<void> VirtualClock::count_down_locked() {
    --counted_;
    advance_locked();
    if (!shutdown_) {
        return nullptr;
    }
    // The world's end waits for the count to reach zero.
    driver_cv_.notify_all();
    if (counted_ > 0) {
        return nullptr;
    }
    return std::move(owner_);
}

void VirtualClock::sleep(Duration d) {
    std::unique_lock lock(mutex_);
    if (shutdown_) {
        // The world has ended: no time will come for this sleep.
        throw ClockEnded{};
    }
    Sleeper s;
    // A thread that the clock does not count (the driver, or any thread that sleeps while
    // nothing counted is running) is counted for the length of its sleep.
    bool is_driver = driver_ && *driver_ == std::this_thread::get_id();
    bool uncounted = is_driver || runnable_locked() <= 0;
    // A sleep of zero still gives way to everything else due at this instant.
    s.wake = d > Duration::zero() ? now_ + d : now_;
    s.seq = next_seq_++;
    if (uncounted) {
        ++counted_;
        // The driver's own sleep raises the limit to its wake time so that time can reach it; a
        // driver sleeping 5 ms lets the world run those 5 ms.
        if (is_driver && limit_ < s.wake) {
            limit_ = s.wake;
        }
    }
    insert_sleeper_locked(s);
    advance_locked();
    s.cv.wait(lock, [&] { return s.woken; });
    std::shared_ptr<void> owner;
    if (uncounted) {
        if (is_driver) {
            // The limit returns to the present, so the world stops again until the driver next
            // asks for time.
            limit_ = now_;
        }
        owner = count_down_locked();
    }
    lock.unlock();
    owner = nullptr;  // this clock may be gone from here on
    // A sleep ended by shutdown throws only after both the lock and the owner have been released.
    if (s.ended) {
        throw ClockEnded{};
    }
}

void VirtualClock::set_driver_thread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    driver_ = id;
}

void VirtualClock::set_watchdog(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    watchdog_ = limit;
}

void VirtualClock::insert_sleeper_locked(Sleeper& s) {
    // Sleepers due at the same instant are ordered by their sequence numbers, which preserves
    // arrival order.
    sleepers_.emplace(Key{s.wake.ns, s.seq}, &s);
}

void VirtualClock::erase_sleeper_locked(Sleeper& s) {
    sleepers_.erase(Key{s.wake.ns, s.seq});
}

// Wakes at most one sleeper per call: the earliest one due within the limit, moving now_ forward
// to its wake time and never back. When none is due, now_ moves to the limit and the driver is
// told the world rests. For example, with now 0, limit 100 ms and sleepers at 30 and 200 ms, the
// one at 30 wakes and now becomes 30; later, with only 200 left, now becomes 100 and the driver is
// notified.
void VirtualClock::advance_locked() {
    if (shutdown_ || runnable_locked() > 0) {
        return;
    }
    // Once what the driver waits for has happened, time stands still until it looks.
    const Instant limit = driver_done_ != nullptr && (*driver_done_)() ? now_ : limit_;
    if (!sleepers_.empty() && sleepers_.begin()->first.first <= limit.ns) {
        Sleeper* s = sleepers_.begin()->second;
        sleepers_.erase(sleepers_.begin());
        if (now_ < s->wake) {
            now_ = s->wake;
        }
        s->woken = true;
        s->cv.notify_one();
        return;
    }
    // Nothing is due up to the limit: time reaches it and the world rests.
    if (now_ < limit) {
        now_ = limit;
    }
    driver_cv_.notify_all();
}

// At rest means no running thread and no sleeper due within the limit; after shutdown the world
// always counts as at rest, so a waiting driver stops waiting.
bool VirtualClock::settled_locked() const {
    if (shutdown_) {
        return true;
    }
    return runnable_locked() <= 0 && (sleepers_.empty() || sleepers_.begin()->first.first > limit_.ns);
}

// The limit is only ever raised here, and after the wait it is pinned to now_, so no time passes
// until the next driver call.
void VirtualClock::run_until(Instant t) {
    std::unique_lock lock(mutex_);
    if (limit_ < t) {
        limit_ = t;
    }
    advance_locked();
    wait_as_driver(lock, [&] { return settled_locked() && now_ >= t; });
    limit_ = now_;
}

// Lets time run up to limit while done() is false. advance_locked consults done through
// driver_done_ and stops time at the current instant once it holds. A second wait then lets
// everything due at that instant finish before the driver looks. Returns whether done held, which
// is false when the world came to rest at limit without it.
bool VirtualClock::wait_for(const std::function<bool()>& done, Instant limit) {
    std::unique_lock lock(mutex_);
    if (limit_ < limit) {
        limit_ = limit;
    }
    driver_done_ = &done;
    advance_locked();
    wait_as_driver(lock, [&] { return done() || settled_locked(); });
    driver_done_ = nullptr;
    const bool ok = done();
    // The driver looks at the world once it is at rest at this instant.
    limit_ = now_;
    advance_locked();
    wait_as_driver(lock, [&] { return settled_locked(); });
    return ok;
}

void VirtualClock::notify_driver() {
    std::lock_guard lock(mutex_);
    driver_cv_.notify_all();
}

void VirtualClock::wait_as_driver(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop) {
    // The watchdog bounds real time, not virtual time; if stop does not become true within it,
    // fail_hung aborts.
    auto deadline = std::chrono::steady_clock::now() + watchdog_;
    if (!driver_cv_.wait_until(lock, deadline, stop)) {
        fail_hung(lock, "the simulated world did not come to rest");
    }
}

// Describes the state while still locked, then releases the lock before printing and aborting.
void VirtualClock::fail_hung(std::unique_lock<std::mutex>& lock, const char* what) {
    std::string state = describe_locked();
    lock.unlock();
    std::fprintf(
        stderr,
        "sim: %s within the real-time limit; a thread is probably blocked on something other than the "
        "clock.\nsim: %s\n",
        what, state.c_str());
    std::fflush(stderr);
    std::abort();
}

void VirtualClock::ui_loop_starting() {
    std::lock_guard lock(mutex_);
    ++counted_;
    ui_state_ = UiState::running;
}

void VirtualClock::ui_loop_ended() {
    std::map<Key, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        ui_state_ = UiState::ended;
        // Queued tasks are dropped without being run, and later posts are refused because
        // ui_state_ is now ended.
        dropped.swap(timers_);
        --counted_;
        advance_locked();
        driver_cv_.notify_all();
    }
    // Destroyed outside the lock: a task's captures may post or reply when they go.
}

bool VirtualClock::ui_loop_running() {
    std::lock_guard lock(mutex_);
    return ui_state_ == UiState::running;
}

void VirtualClock::wake_ui_locked() {
    if (ui_sleeper_ != nullptr && !ui_sleeper_->woken) {
        erase_sleeper_locked(*ui_sleeper_);
        ui_sleeper_->woken = true;
        ui_sleeper_->cv.notify_one();
    }
}

// Queues the task for the UI loop at now plus delay; a zero or negative delay means now. If the
// loop is idle, a task that is already due wakes it at once, and a later one whose key sorts
// before the sleeper's moves the sleeper to that key. After the loop has ended, the task is
// destroyed outside the lock and false is returned.
bool VirtualClock::post(Task task, Duration delay) {
    std::unique_lock lock(mutex_);
    if (ui_state_ == UiState::ended) {
        lock.unlock();
        task = nullptr;
        return false;
    }
    Instant due = delay > Duration::zero() ? now_ + delay : now_;
    Key key{due.ns, next_seq_++};
    timers_.emplace(key, std::move(task));
    if (ui_sleeper_ != nullptr && !ui_sleeper_->woken) {
        if (due <= now_) {
            wake_ui_locked();
        } else if (key < Key{ui_sleeper_->wake.ns, ui_sleeper_->seq}) {
            // The idle loop now waits for this earlier timer.
            erase_sleeper_locked(*ui_sleeper_);
            ui_sleeper_->wake = due;
            ui_sleeper_->seq = key.second;
            insert_sleeper_locked(*ui_sleeper_);
            advance_locked();
        }
    }
    return true;
}

// Returns nothing once a quit was requested, even if due tasks remain; otherwise it returns the
// earliest task that is due. With none due, the UI thread sleeps until the first timer, taking
// that timer's own key, or forever when the queue is empty. A post or a quit request wakes it
// early, and the loop checks again.
std::optional<VirtualClock::Task> VirtualClock::next_ui_task() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (quit_requested_) {
            return std::nullopt;
        }
        if (!timers_.empty() && timers_.begin()->first.first <= now_.ns) {
            Task task = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            return task;
        }
        // Idle until the next timer, a post or a quit request.
        Sleeper s;
        if (timers_.empty()) {
            s.wake = Instant{FOREVER};
            s.seq = next_seq_++;
        } else {
            s.wake = Instant{timers_.begin()->first.first};
            s.seq = timers_.begin()->first.second;
        }
        insert_sleeper_locked(s);
        ui_sleeper_ = &s;
        advance_locked();
        s.cv.wait(lock, [&] { return s.woken; });
        ui_sleeper_ = nullptr;
    }
}

// The first code wins: quit(2) followed by quit(5) makes run() return 2. Waking the idle loop lets
// next_ui_task see the request.
void VirtualClock::request_quit(int code) {
    std::lock_guard lock(mutex_);
    if (!quit_code_) {
        quit_code_ = code;
    }
    quit_requested_ = true;
    wake_ui_locked();
}

std::optional<int> VirtualClock::quit_code() {
    std::lock_guard lock(mutex_);
    return quit_code_;
}

void VirtualClock::shutdown() {
    std::lock_guard lock(mutex_);
    // From here on, sleep() throws at once, advance_locked does nothing and settled_locked reports
    // rest.
    shutdown_ = true;
    // Every sleeper wakes, to leave.
    for (auto& [key, s] : sleepers_) {
        s->woken = true;
        s->ended = true;
        s->cv.notify_one();
    }
    sleepers_.clear();
    driver_cv_.notify_all();
}

void VirtualClock::wait_for_ui_end() {
    std::unique_lock lock(mutex_);
    wait_as_driver(lock, [&] { return ui_state_ != UiState::running; });
}

// Returns false if counted threads still remain when the real-time limit runs out.
bool VirtualClock::wait_for_threads_to_end(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return driver_cv_.wait_for(lock, limit, [&] { return counted_ <= 0; });
}

// The owner is kept only while counted threads remain, and dropped here otherwise;
// count_down_locked hands it to the last thread after shutdown.
void VirtualClock::keep_while_threads_run(std::shared_ptr<void> owner) {
    std::lock_guard lock(mutex_);
    if (counted_ > 0) {
        owner_ = std::move(owner);
    }
}

std::string VirtualClock::describe() {
    std::lock_guard lock(mutex_);
    return describe_locked();
}

std::string VirtualClock::describe_locked() const {
    std::ostringstream out;
    out << "virtual time " << seconds_text(now_.ns) << ", limit " << seconds_text(limit_.ns) << "; counted "
        << counted_ << ", asleep " << sleepers_.size() << ", running " << runnable_locked();
    if (!sleepers_.empty()) {
        out << ", next wake-up " << seconds_text(sleepers_.begin()->first.first);
    }
    // "busy" means the loop is running with no idle sleeper registered.
    const char* ui = ui_state_ == UiState::not_started ? "not started"
                     : ui_state_ == UiState::ended     ? "ended"
                     : ui_sleeper_ != nullptr          ? "idle"
                                                       : "busy";
    out << "; UI loop " << ui << " with " << timers_.size() << " queued task(s)";
    if (!timers_.empty()) {
        out << ", first due " << seconds_text(timers_.begin()->first.first);
    }
    return out.str();
}

}  // namespace platform::sim::detail
