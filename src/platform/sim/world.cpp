/*
 * A test's handle on the simulated world, over a WorldState that it shares with the backend: the
 * virtual clock, the recorded data and the UI thread. The constructor makes the test's thread the
 * clock's driver, installs the clock and makes the state current; the destructor stops the UI
 * loop, ends the clock, waits for counted threads and puts the previous clock back. Anything that
 * must run on the UI thread goes through ui_call or page_request. They post a task, then wait as
 * the driver until a Completion reports back. Most other members only set or copy recorded data
 * under the state's mutex.
 */
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "platform/app_core.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/world_state.h"

namespace platform::sim {
namespace detail {
namespace {

// Guards only the registry's pointer, never the clock or a WorldState.
std::mutex registry_mutex;
std::shared_ptr<WorldState>& registry() {
    // Allocated once and never destroyed, so the registry stays valid whatever order statics are
    // torn down in.
    static auto* current = new std::shared_ptr<WorldState>();
    return *current;
}

// How long a World's end waits (real time) for its threads to end.
constexpr std::chrono::milliseconds THREADS_AT_END{10000};

// Something to wait for from the driver: set once, on any thread.
struct Completion {
    // Guards the fields below; the posting side and the driver each lock it only briefly and never
    // while calling into the clock.
    std::mutex mutex;
    bool done = false;
    // Filled by page_request's reply callback; ui_call leaves it empty.
    CommandReply reply;
    // Set by ui_call's task when the callable threw, and rethrown on the driver's thread.
    std::exception_ptr failure;

    // Runs as a wait_for() `done` under the clock's lock; taking this mutex there is allowed
    // because it is never held while calling into the clock.
    [[nodiscard]] bool is_done() {
        std::lock_guard lock(mutex);
        return done;
    }
};

}  // namespace

std::shared_ptr<WorldState> current_world() {
    std::lock_guard lock(registry_mutex);
    return registry();
}

void set_current_world(std::shared_ptr<WorldState> world) {
    std::lock_guard lock(registry_mutex);
    registry() = std::move(world);
}

}  // namespace detail

using detail::Completion;
using detail::WorldState;

World::World() : state_(std::make_shared<WorldState>()) {
    // The driver is named before the clock is installed, so every call made through the installed
    // clock already knows which thread is the test's.
    state_->clock.set_driver_thread(std::this_thread::get_id());
    previous_clock_ = install_clock(&state_->clock);
    // The newest World replaces any earlier one as the world that create_backend() binds to.
    detail::set_current_world(state_);
}

World::~World() {
    // Asks for quit code 0; since the first request's code is kept, a quit the application asked
    // for earlier keeps its own code.
    stop(0);
    // The threads asleep on the clock leave their sleeps and end; so does any that
    // sleeps from now on.
    state_->clock.shutdown();
    // A thread that has not ended after THREADS_AT_END is only reported; the end goes on.
    if (!state_->clock.wait_for_threads_to_end(detail::THREADS_AT_END)) {
        std::fprintf(stderr, "sim: threads still running as the world ends: %s\n",
                     state_->clock.describe().c_str());
    }
    install_clock(previous_clock_);
    // A World created later may already be current; only this world's own entry is cleared.
    if (detail::current_world() == state_) {
        detail::set_current_world(nullptr);
    }
    // A thread that is still running ends on this world's clock: the world stays until
    // the last one has ended.
    state_->clock.keep_while_threads_run(state_);
}

// ---- virtual time ----

Instant World::now() const {
    return state_->clock.now();
}

void World::run_until(Instant t) {
    state_->clock.run_until(t);
}

void World::run_for(Duration d) {
    // Reads the time first, so from 5 s a run_for of 2 s runs to 7 s.
    state_->clock.run_until(state_->clock.now() + d);
}

void World::set_watchdog(std::chrono::milliseconds limit) {
    state_->clock.set_watchdog(limit);
}

// ---- before the application is built ----

void World::set_arguments(std::vector<std::string> args) {
    std::lock_guard lock(state_->mutex);
    state_->arguments = std::move(args);
}

void World::fail_initialise(std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->initialise_failure = std::move(text);
}

void World::set_running_instance(bool running) {
    std::lock_guard lock(state_->mutex);
    state_->running_instance = running;
}

std::vector<std::vector<std::string>> World::handed_over_arguments() const {
    std::lock_guard lock(state_->mutex);
    return state_->handed_over;
}

// ---- the UI loop ----

void World::start(App& app) {
    // A second start is refused while the thread is still joinable; after stop() has joined it,
    // the check passes again.
    if (state_->ui_thread.joinable()) {
        throw std::logic_error("sim: the UI loop was started already");
    }
    // Counted before the thread exists, so time cannot move in the gap before the loop first runs.
    state_->clock.ui_loop_starting();
    auto state = state_;
    // The app is copied into an optional so that the UI thread can destroy its copy itself, before
    // it stops being counted.
    state_->ui_thread = std::thread([state, app = std::optional<App>(app)]() mutable {
        pthread_setname_np(pthread_self(), "sim-ui");
        int code = run_application_loop(*app);
        // The application may end here, on its UI thread, while the thread is still counted.
        app.reset();
        {
            std::lock_guard lock(state->mutex);
            state->exit_code = code;
        }
        // Last step: the exit code is already stored when wait_for_ui_end() lets the driver go.
        state->clock.ui_loop_ended();
    });
    // Runs to the present instant, so start returns only once the new loop and whatever it started
    // are at rest.
    run_until(now());
}

// Without a running UI thread this only returns the stored code, which is empty when the loop
// never ran.
std::optional<int> World::stop(int code) {
    if (state_->ui_thread.joinable()) {
        state_->clock.request_quit(code);
        state_->clock.wait_for_ui_end();
        state_->ui_thread.join();
    }
    return exit_code();
}

std::optional<int> World::exit_code() const {
    std::lock_guard lock(state_->mutex);
    return state_->exit_code;
}

void World::ui_call(const char* what, std::function<void()> fn) {
    // On the UI thread itself the loop is busy with the current task and could never reach a
    // posted one, so fn runs in place.
    if (state_->ui_thread_id.load() == std::this_thread::get_id()) {
        fn();
        return;
    }
    if (!state_->clock.ui_loop_running()) {
        throw std::logic_error(std::string("sim: ") + what + ": the UI loop is not running");
    }
    auto completion = std::make_shared<Completion>();
    auto state = state_;
    // The task catches everything, so a throwing fn still marks the completion done and wakes the
    // driver.
    bool posted = state_->clock.post([state, completion, fn = std::move(fn)] {
        std::exception_ptr failure;
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(completion->mutex);
            completion->done = true;
            completion->failure = failure;
        }
        // Called after the completion's lock is released, as wait_for() requires of any lock its
        // `done` takes.
        state->clock.notify_driver();
    });
    // The limit is the present instant, so time stands still while the driver waits; false means
    // the world came to rest without the task having reported back.
    if (!posted || !state_->clock.wait_for([&] { return completion->is_done(); }, state_->clock.now())) {
        throw std::logic_error(std::string("sim: ") + what + ": the UI loop ended before running it");
    }
    std::lock_guard lock(completion->mutex);
    if (completion->failure) {
        // An exception thrown on the UI thread, such as minimize's missing-window error, reaches
        // the test here.
        std::rethrow_exception(completion->failure);
    }
}

void World::run_on_ui(std::function<void()> fn) {
    ui_call("run_on_ui", std::move(fn));
}

// ---- pages ----

void World::set_page_model(PageModel model) {
    std::lock_guard lock(state_->mutex);
    state_->page_model = std::move(model);
}

void World::set_ready_messages(ReadyMessages messages) {
    std::lock_guard lock(state_->mutex);
    state_->ready_messages = std::move(messages);
}

void World::set_script_evaluator(ScriptEvaluator evaluator) {
    std::lock_guard lock(state_->mutex);
    state_->script_evaluator = std::move(evaluator);
}

void World::freeze_page(const std::string& label) {
    std::lock_guard lock(state_->mutex);
    if (auto* w = state_->find_window_locked(label); w != nullptr && w->record.page) {
        w->record.page->hangs = true;
    }
}

CommandReply World::page_call(const std::string& label, const std::string& frame_origin,
                              const std::string& command, const Json& args, Duration max_wait) {
    return page_request(label, frame_origin, command,
                        PageCallBody{PageCallBody::Kind::json, json_to_text(args)}, max_wait);
}

CommandReply World::page_call_bytes(const std::string& label, const std::string& frame_origin,
                                    const std::string& command, std::vector<std::uint8_t> bytes,
                                    Duration max_wait) {
    return page_request(label, frame_origin, command,
                        PageCallBody{PageCallBody::Kind::bytes, std::string(bytes.begin(), bytes.end())},
                        max_wait);
}

// A missing reply does not throw: after max_wait of virtual time the caller gets a failed reply
// with a message instead.
CommandReply World::page_request(const std::string& label, const std::string& frame_origin,
                                 const std::string& command, PageCallBody body, Duration max_wait) {
    if (!state_->clock.ui_loop_running()) {
        throw std::logic_error("sim: page_call: the UI loop is not running");
    }
    PageCallRecord record;
    record.label = label;
    record.frame_origin = frame_origin;
    record.command = command;
    record.body = std::move(body);
    record.at = now();
    // The engine names the calling frame's address when the frame shows the window's page.
    std::optional<Url> frame_url;
    {
        std::lock_guard lock(state_->mutex);
        if (auto* w = state_->find_window_locked(label); w != nullptr && w->record.url) {
            // The origin has to match exactly; otherwise frame_url stays empty and the call
            // carries no frame address.
            if (url_origin(*w->record.url) == frame_origin) {
                frame_url = w->record.url;
            }
        }
    }
    auto completion = std::make_shared<Completion>();
    auto state = state_;
    // Holds its own reference to the completion, so a reply that comes after the driver gave up
    // still has somewhere to go.
    auto on_reply = [state, completion](const CommandReply& reply) {
        {
            std::lock_guard lock(completion->mutex);
            completion->done = true;
            completion->reply = reply;
        }
        state->clock.notify_driver();
    };
    bool posted = state_->clock.post([state, record = std::move(record), frame_url = std::move(frame_url),
                                      on_reply = std::move(on_reply)]() mutable {
        detail::deliver_page_call(state, std::move(record), std::move(frame_url), std::move(on_reply));
    });
    if (!posted) {
        throw std::logic_error("sim: page_call: the UI loop has ended");
    }
    // From 10 s with a max_wait of 3 s, time may run to 13 s while the reply is awaited.
    if (!state_->clock.wait_for([&] { return completion->is_done(); }, now() + max_wait)) {
        return CommandReply{false, Json("sim: no reply to '" + command + "'")};
    }
    std::lock_guard lock(completion->mutex);
    return completion->reply;
}

// Like the other getters, returns a copy taken under the lock, a snapshot that later events do not
// change.
std::vector<ScriptEvaluationRecord> World::evaluations() const {
    std::lock_guard lock(state_->mutex);
    return state_->evaluations;
}

std::vector<PageCallRecord> World::page_calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->page_calls;
}

// ---- windows ----

std::vector<SimWindow> World::windows() const {
    std::lock_guard lock(state_->mutex);
    std::vector<SimWindow> out;
    for (const auto& w : state_->windows) {
        // Only the public records are copied; the document counters stay inside WorldState.
        out.push_back(w.record);
    }
    return out;
}

std::optional<SimWindow> World::window(const std::string& label) const {
    std::lock_guard lock(state_->mutex);
    if (auto* w = state_->find_window_locked(label); w != nullptr) {
        return w->record;
    }
    return std::nullopt;
}

void World::fail_window_ops(const std::string& label, bool fail) {
    std::lock_guard lock(state_->mutex);
    if (fail) {
        state_->failing_window_ops.insert(label);
    } else {
        state_->failing_window_ops.erase(label);
    }
}

void World::fail_navigation(const std::string& label, bool fail) {
    std::lock_guard lock(state_->mutex);
    if (fail) {
        state_->failing_navigations.insert(label);
    } else {
        state_->failing_navigations.erase(label);
    }
}

void World::minimize(const std::string& label) {
    auto state = state_;
    ui_call("minimize", [state, label] {
        Instant at = state->clock.now();
        bool lost_focus = false;
        {
            std::lock_guard lock(state->mutex);
            auto* w = state->find_window_locked(label);
            if (w == nullptr) {
                throw std::logic_error("sim: minimize: " + detail::missing_window(label));
            }
            lost_focus = w->record.focused;
            // The operation is recorded as done at the virtual instant the task ran.
            w->record.minimized = true;
            w->record.focused = false;
            w->record.operations.push_back({WindowOp::minimize, true, at});
        }
        // The unfocused event is posted only for a window that had focus, and only after the
        // state's lock is released.
        if (lost_focus) {
            detail::post_window_event(state, label, WindowEvent::Kind::unfocused);
        }
    });
}

bool World::request_close(const std::string& label) {
    auto state = state_;
    bool destroyed = false;
    // ui_call returns only after the task has run, so `destroyed` is written before it is
    // returned.
    ui_call("request_close", [state, label, &destroyed] {
        {
            std::lock_guard lock(state->mutex);
            if (state->find_window_locked(label) == nullptr) {
                throw std::logic_error("sim: request_close: " + detail::missing_window(label));
            }
        }
        CloseRequest request;
        WindowEvent event;
        event.kind = WindowEvent::Kind::close_requested;
        event.close = &request;
        // The core is called without the state's lock, which must never be held while calling into
        // it.
        state->core->on_window_event(label, event);
        // A cancelled request leaves the window in place and request_close returns false.
        if (request.cancelled()) {
            return;
        }
        {
            std::lock_guard lock(state->mutex);
            auto& ws = state->windows;
            // Removes every window that has this label.
            ws.erase(
                std::remove_if(ws.begin(), ws.end(), [&](const auto& w) { return w.record.label == label; }),
                ws.end());
        }
        // Set before the destroyed event, so it is already true while the core handles that event.
        destroyed = true;
        WindowEvent gone;
        gone.kind = WindowEvent::Kind::destroyed;
        state->core->on_window_event(label, gone);
    });
    return destroyed;
}

// ---- tray ----

std::vector<TrayRecord> World::trays() const {
    std::lock_guard lock(state_->mutex);
    return state_->trays;
}

void World::fail_tray(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->fail_tray = fail;
}

std::string World::resolve_tray(const std::string& tray_id) const {
    std::lock_guard lock(state_->mutex);
    // An empty id names the only tray; with zero or two trays this throws, naming the count.
    if (!tray_id.empty()) {
        return tray_id;
    }
    if (state_->trays.size() != 1) {
        throw std::logic_error("sim: name the tray icon: there are " + std::to_string(state_->trays.size()));
    }
    return state_->trays.front().id;
}

void World::click_tray(TrayIconEvent event, const std::string& tray_id) {
    std::string id = resolve_tray(tray_id);
    if (event.id.empty()) {
        event.id = id;
    }
    auto state = state_;
    ui_call("click_tray", [state, id, event] {
        {
            std::lock_guard lock(state->mutex);
            for (auto& t : state->trays) {
                // A menu opening is counted on a released click with the right button, or with the
                // left when the tray shows its menu on left click, and only when the tray has a
                // menu.
                bool released_click =
                    event.kind == TrayIconEvent::Kind::click && event.state == TrayIconEvent::State::up;
                bool opens_menu =
                    event.button == TrayIconEvent::Button::right ||
                    (event.button == TrayIconEvent::Button::left && t.attributes.show_menu_on_left_click);
                if (t.id == id && released_click && opens_menu && t.attributes.menu) {
                    ++t.menu_openings;
                }
            }
        }
        // The core gets the event whatever the menu count did.
        state->core->on_tray_icon_event(id, event);
    });
}

bool World::choose_menu_item(const std::string& item_id, const std::string& tray_id) {
    std::string id = resolve_tray(tray_id);
    {
        std::lock_guard lock(state_->mutex);
        auto tray = std::find_if(state_->trays.begin(), state_->trays.end(),
                                 [&](const auto& t) { return t.id == id; });
        // False when the tray is unknown or has no menu; nothing is sent then.
        if (tray == state_->trays.end() || !tray->attributes.menu) {
            return false;
        }
        const auto& items = tray->attributes.menu->items;
        auto item =
            std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == item_id; });
        // Disabled items are refused, just as a missing one is.
        if (item == items.end() || !item->enabled) {
            return false;
        }
    }
    // The lock is released first, because send_menu_event locks the same non-recursive mutex again
    // in resolve_tray.
    send_menu_event(item_id, id);
    return true;
}

void World::send_menu_event(const std::string& item_id, const std::string& tray_id) {
    std::string id = resolve_tray(tray_id);
    auto state = state_;
    ui_call("send_menu_event", [state, id, item_id] { state->core->on_menu_event(id, MenuEvent{item_id}); });
}

// ---- the rest of the system ----

void World::second_start(std::vector<std::string> args, std::string cwd) {
    auto state = state_;
    ui_call("second_start", [state, args = std::move(args), cwd = std::move(cwd)] {
        // Hands the arguments and working directory of a second launch to the core, on the UI
        // thread.
        state->core->on_second_instance(args, cwd);
    });
}

std::vector<NotificationRecord> World::notifications() const {
    std::lock_guard lock(state_->mutex);
    return state_->notifications;
}

void World::fail_notifications(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->fail_notifications = fail;
}

std::vector<std::string> World::opened_urls() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened_urls;
}

std::vector<std::string> World::revealed_items() const {
    std::lock_guard lock(state_->mutex);
    return state_->revealed_items;
}

void World::fail_opener(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->fail_opener = fail;
}

AutostartRecord World::autostart() const {
    std::lock_guard lock(state_->mutex);
    return state_->autostart;
}

void World::fail_autostart(bool fail) {
    std::lock_guard lock(state_->mutex);
    state_->fail_autostart = fail;
}

}  // namespace platform::sim
