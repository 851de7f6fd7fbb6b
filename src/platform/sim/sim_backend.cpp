/*
 * Implements the platform's Backend for tests on a shared WorldState. Each call takes the world's
 * mutex, checks the failure switches a test has set, and then either returns an error or records
 * its effect where the World's getters read it. run() makes the calling thread the UI thread and
 * runs the tasks the virtual clock releases until a quit is requested. Navigations and focus
 * changes are not done inline: they are posted to that loop, so hooks and window events run later
 * on the UI thread. Every window operation goes through one helper that records each attempt, with
 * its virtual time, whether it succeeds or fails.
 */
#include "platform/sim/sim_backend.h"

#include <algorithm>

#include "platform/app_core.h"

namespace platform {

std::unique_ptr<Backend> create_backend() {
    auto world = sim::detail::current_world();
    if (!world) {
        // Built outside a test's World: every call fails or does nothing.
        world = std::make_shared<sim::detail::WorldState>();
        // initialise() returns this text as its error, so a program built without a World stops at
        // its first step.
        world->initialise_failure =
            "the simulated backend has no World (create a platform::sim::World first)";
    }
    return std::make_unique<sim::detail::SimBackend>(std::move(world));
}

}  // namespace platform

namespace platform::sim::detail {

std::string window_op_failure(const std::string& label) {
    return "sim: window operation failed on '" + label + "'";
}

std::string missing_window(const std::string& label) {
    return "sim: no window labelled '" + label + "'";
}

// Stores the core for later page calls and events. When a test has declared a running instance and
// the core asks for a single instance, the current arguments are recorded as handed over and
// handed_over is set to 0.
Result<void> SimBackend::initialise(AppCore& core, std::optional<int>& handed_over) {
    std::lock_guard lock(world_->mutex);
    if (world_->initialise_failure) {
        return Error{*world_->initialise_failure};
    }
    world_->core = &core;
    if (world_->running_instance && core.wants_single_instance()) {
        world_->handed_over.push_back(world_->arguments);
        handed_over = 0;
    }
    return success();
}

// Marks this thread as the UI thread for on_ui_thread(), calls on_ready() on it, then runs each
// task the clock releases in virtual-time order. next_ui_task() returns nothing once a quit was
// requested, which ends the loop.
int SimBackend::run(AppCore& core) {
    world_->ui_thread_id.store(std::this_thread::get_id());
    core.on_ready();
    while (auto task = world_->clock.next_ui_task()) {
        (*task)();
    }
    // Cleared so that calls made after the loop count as off the UI thread; with no quit code
    // requested, the result is 0.
    world_->ui_thread_id.store(std::thread::id{});
    return world_->clock.quit_code().value_or(0);
}

// The clock keeps only the first requested code, and the loop ends at its next turn.
void SimBackend::quit(int code) {
    world_->clock.request_quit(code);
}

bool SimBackend::on_ui_thread() const {
    return world_->ui_thread_id.load() == std::this_thread::get_id();
}

// Queued as due now; once the loop has ended, the clock drops the task instead.
void SimBackend::post_to_ui(std::function<void()> task) {
    world_->clock.post(std::move(task));
}

// ---- windows ----

Result<void> SimBackend::create_window(const WindowOptions& config, const Url& start_url) {
    {
        // Labels are unique: a second window with the same label fails and leaves the first
        // untouched. A new window starts with the config's visibility, no address and no load
        // state.
        std::lock_guard lock(world_->mutex);
        if (world_->find_window_locked(config.label) != nullptr) {
            return Error{"sim: a window labelled '" + config.label + "' exists already"};
        }
        WindowState w;
        w.record.label = config.label;
        w.record.config = config;
        w.record.visible = config.visible;
        world_->windows.push_back(std::move(w));
    }
    // The start address is a navigation like any other: the hooks decide, later in the loop.
    return navigate(config.label, start_url);
}

bool SimBackend::has_window(const std::string& label) const {
    std::lock_guard lock(world_->mutex);
    return world_->find_window_locked(label) != nullptr;
}

namespace {

// Applies `change` to the window's state unless the window is missing or its operations
// fail; records the operation either way. Returns the focus change, if any.
template <class Change>
Result<std::optional<bool>> window_op(WorldState& world, const std::string& label, WindowOp op,
                                      Change change) {
    // The virtual time is read before the world's mutex is taken, so this step never holds the
    // clock's lock and the world's lock together.
    Instant at = world.clock.now();
    std::lock_guard lock(world.mutex);
    WindowState* w = world.find_window_locked(label);
    if (w == nullptr) {
        return Error{missing_window(label)};
    }
    // A failing label still leaves a trace: the attempt is recorded with ok false and the window's
    // state is left as it was.
    if (world.failing_window_ops.count(label) != 0) {
        w->record.operations.push_back({op, false, at});
        return Error{window_op_failure(label)};
    }
    // Focus is compared before and after the change so that only a real change produces an event;
    // focusing a window that already has the focus gives an empty optional and no event.
    bool was_focused = w->record.focused;
    change(w->record);
    w->record.operations.push_back({op, true, at});
    if (w->record.focused != was_focused) {
        return std::optional<bool>(w->record.focused);
    }
    return std::optional<bool>();
}

// Turns window_op's outcome into the backend's result. Errors pass straight through; a focus
// change is posted as a focused or unfocused window event, which reaches the platform later on the
// UI thread.
Result<void> finish_op(const std::shared_ptr<WorldState>& world, const std::string& label,
                       const Result<std::optional<bool>>& outcome) {
    if (!outcome) {
        return outcome.error();
    }
    if (outcome.value()) {
        post_window_event(world, label,
                          *outcome.value() ? WindowEvent::Kind::focused : WindowEvent::Kind::unfocused);
    }
    return success();
}

}  // namespace

Result<void> SimBackend::show_window(const std::string& label) {
    return finish_op(world_, label,
                     window_op(*world_, label, WindowOp::show, [](SimWindow& w) { w.visible = true; }));
}

Result<void> SimBackend::restore_window(const std::string& label) {
    return finish_op(world_, label,
                     window_op(*world_, label, WindowOp::restore, [](SimWindow& w) { w.minimized = false; }));
}

Result<void> SimBackend::focus_window(const std::string& label) {
    // Only a window that is on screen and not minimised can take the focus.
    return finish_op(world_, label, window_op(*world_, label, WindowOp::focus, [](SimWindow& w) {
                         // A hidden or minimised window keeps its focus state unchanged, yet the
                         // operation is still recorded as succeeded.
                         if (w.visible && !w.minimized) {
                             w.focused = true;
                         }
                     }));
}

Result<void> SimBackend::hide_window(const std::string& label) {
    // Hiding also drops the focus; if the window had it, finish_op posts an unfocused event.
    return finish_op(world_, label, window_op(*world_, label, WindowOp::hide, [](SimWindow& w) {
                         w.visible = false;
                         w.focused = false;
                     }));
}

// Uses the same failure rule as the operations but records nothing. A minimised window still
// reports visible.
Result<bool> SimBackend::is_window_visible(const std::string& label) {
    std::lock_guard lock(world_->mutex);
    WindowState* w = world_->find_window_locked(label);
    if (w == nullptr) {
        return Error{missing_window(label)};
    }
    if (world_->failing_window_ops.count(label) != 0) {
        return Error{window_op_failure(label)};
    }
    return w->record.visible;
}

// Only the checks happen now. The navigation itself is posted to the UI loop, where
// begin_navigation consults the hooks, so the caller gets success even when a hook later cancels
// it.
Result<void> SimBackend::navigate(const std::string& label, const Url& url) {
    {
        std::lock_guard lock(world_->mutex);
        if (world_->find_window_locked(label) == nullptr) {
            return Error{missing_window(label)};
        }
        if (world_->failing_navigations.count(label) != 0) {
            return Error{"sim: the web view of '" + label + "' refused to load the address"};
        }
    }
    // The task holds its own reference, which keeps the state alive while the task waits in the
    // queue.
    auto world = world_;
    world_->clock.post([world, label, url] { begin_navigation(world, label, url); });
    return success();
}

namespace {

// The one screen of the simulated desktop.
Json sim_monitor() {
    return Json{{"name", "sim-0"},
                {"size", {{"width", 1920}, {"height", 1080}}},
                {"position", {{"x", 0}, {"y", 0}}},
                {"scaleFactor", 1.0}};
}

}  // namespace

// Sizes and flags come from the window's config, minimised and focused from its recorded state;
// every other query answers for a single 1920x1080 screen at scale 1 with the window at the
// origin.
Result<Json> SimBackend::window_query(const std::string& label, WindowQuery query) {
    std::lock_guard lock(world_->mutex);
    WindowState* ws = world_->find_window_locked(label);
    if (ws == nullptr) {
        return Error{missing_window(label)};
    }
    const SimWindow& w = ws->record;
    const WindowOptions& c = w.config;
    // Scale factor 1: logical and physical pixels are the same; the window sits at the origin.
    const Json size{{"width", static_cast<std::int64_t>(c.width)},
                    {"height", static_cast<std::int64_t>(c.height)}};
    const Json origin{{"x", 0}, {"y", 0}};
    switch (query) {
        case WindowQuery::inner_size:
        case WindowQuery::outer_size:
            return size;
        case WindowQuery::inner_position:
        case WindowQuery::outer_position:
        case WindowQuery::cursor_position:
            return origin;
        case WindowQuery::scale_factor:
            return Json(1.0);
        case WindowQuery::is_fullscreen:
        case WindowQuery::is_maximized:
        case WindowQuery::is_always_on_top:
            return Json(false);
        case WindowQuery::is_enabled:
            return Json(true);
        case WindowQuery::is_minimized:
            return Json(w.minimized);
        case WindowQuery::is_focused:
            return Json(w.focused);
        case WindowQuery::is_decorated:
            return Json(c.decorated);
        case WindowQuery::is_resizable:
            return Json(c.resizable);
        case WindowQuery::is_maximizable:
            return Json(c.maximizable);
        case WindowQuery::is_minimizable:
            return Json(c.minimizable);
        case WindowQuery::is_closable:
            return Json(c.closable);
        case WindowQuery::current_monitor:
        case WindowQuery::primary_monitor:
            return sim_monitor();
        case WindowQuery::available_monitors:
            return Json::array({sim_monitor()});
        case WindowQuery::theme:
            return Json("light");
    }
    // Reached only for a query value outside the cases listed above.
    return Error{"sim: no such window query"};
}

// ---- the tray ----

Result<void> SimBackend::create_tray(const TrayIconAttributes& attributes, const std::string& id) {
    // Creating a tray with an id that already exists replaces its attributes but keeps its
    // menu_openings count; a new id starts at zero.
    std::lock_guard lock(world_->mutex);
    if (world_->fail_tray) {
        return Error{"sim: no tray host is available"};
    }
    auto& trays = world_->trays;
    auto it = std::find_if(trays.begin(), trays.end(), [&](const TrayRecord& t) { return t.id == id; });
    if (it != trays.end()) {
        it->attributes = attributes;
    } else {
        trays.push_back({id, attributes, 0});
    }
    return success();
}

// ---- services ----

Result<void> SimBackend::show_notification(const std::string& title, const std::string& body) {
    // As in window_op, the time is read before the world's lock; when the service fails, nothing
    // is recorded.
    Instant at = world_->clock.now();
    std::lock_guard lock(world_->mutex);
    if (world_->fail_notifications) {
        return Error{"no notification service"};
    }
    world_->notifications.push_back({title, body, at});
    return success();
}

// A simulated page has no user to make a gesture: one launch for each document.
bool SimBackend::take_page_launch(const std::string& label) {
    // Grants at most one launch per document. The first call for the current document stores it as
    // the one that launched and returns true; later calls return false until the window has a new
    // document. A missing window gets false.
    std::lock_guard lock(world_->mutex);
    WindowState* w = world_->find_window_locked(label);
    if (w == nullptr || w->document_that_launched == w->document) {
        return false;
    }
    w->document_that_launched = w->document;
    return true;
}

Result<void> SimBackend::open_with_system_handler(const std::string& url) {
    std::lock_guard lock(world_->mutex);
    if (world_->fail_opener) {
        return Error{"sim: no default handler for the address"};
    }
    world_->opened_urls.push_back(url);
    return success();
}

Result<void> SimBackend::reveal_item_in_dir(const std::string& path) {
    std::lock_guard lock(world_->mutex);
    if (world_->fail_opener) {
        return Error{"sim: no file manager for the path"};
    }
    world_->revealed_items.push_back(path);
    return success();
}

// Disabling clears the extra arguments, so after a successful call autostart() reports an empty
// list whenever enabled is false, whatever was passed in.
Result<void> SimBackend::set_autostart(bool enabled, const std::vector<std::string>& extra_args) {
    std::lock_guard lock(world_->mutex);
    if (world_->fail_autostart) {
        return Error{"sim: the autostart entry cannot be written"};
    }
    world_->autostart.enabled = enabled;
    world_->autostart.extra_args = enabled ? extra_args : std::vector<std::string>{};
    return success();
}

Result<bool> SimBackend::autostart_enabled() {
    std::lock_guard lock(world_->mutex);
    if (world_->fail_autostart) {
        return Error{"sim: the autostart entry cannot be read"};
    }
    return world_->autostart.enabled;
}

// Returns a copy of the arguments the test set, taken under the lock.
std::vector<std::string> SimBackend::command_line_arguments() const {
    std::lock_guard lock(world_->mutex);
    return world_->arguments;
}

}  // namespace platform::sim::detail
