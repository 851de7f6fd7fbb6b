/*
 * Implements the backend on GTK and WebKitGTK. initialise opens the display and claims the single
 * instance. Unless the start was handed to another instance, it then builds the shared web context
 * with its fence filters and page bridge. run spins the GLib main loop until quit stops it, and
 * tells AppCore the program is ready only after the fences compile. Windows live in a label-keyed
 * map guarded by a mutex, and destroyed ones are removed later by a posted task. Trays and desktop
 * services forward to their helpers.
 */
#include "platform/gtk/gtk_backend.h"

#include <iostream>

#include "platform/app_core.h"
#include "platform/gtk/autostart.h"
#include "platform/gtk/exit_signals.h"
#include "platform/gtk/fence_filters.h"
#include "platform/gtk/gtk_bridge.h"
#include "platform/gtk/gtk_bridge_request.h"
#include "platform/gtk/gtk_instance.h"
#include "platform/gtk/gtk_main_context.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/opener.h"
#include "platform/gtk/tray.h"

namespace platform {

std::unique_ptr<Backend> create_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

namespace gtk {

GtkBackend::GtkBackend() = default;

GtkBackend::~GtkBackend() = default;

Result<void> GtkBackend::initialise(AppCore& core, std::optional<int>& handed_over) {
    core_ = &core;
    // The thread that calls initialise is the one on_ui_thread later reports as the UI thread.
    mark_ui_thread();
    arguments_ = read_own_arguments();
    const auto& configuration = core.context().config;
    identifier_ = configuration.identifier;
    product_name_ = configuration.product_name;

    // With null argc and argv GTK parses no options; the error names DISPLAY, empty when it is
    // unset.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return Error{"cannot open display: " + std::string(display != nullptr ? display : "")};
    }
    // The callback gets the arguments and working directory of a later start of the program.
    auto claim = ApplicationInstance::claim(
        identifier_, core.wants_single_instance(), arguments_,
        [this](std::vector<std::string> args, std::string cwd) {
            if (ready_) {
                core_->on_second_instance(std::move(args), std::move(cwd));
                return;
            }
            // A start that came in before the loop got going meets the windows made
            // when it is ready.
            before_ready_.push_back([this, args = std::move(args), cwd = std::move(cwd)]() mutable {
                core_->on_second_instance(std::move(args), std::move(cwd));
            });
        });
    if (!claim) {
        return claim.error();
    }
    instance_ = std::move(claim->instance);
    // When the start was handed over, its result goes out through handed_over and no web context
    // is made, so create_window would then fail with the engine-not-set-up error.
    if (claim->handed_over) {
        handed_over = claim->handed_over;
        return success();
    }
    create_web_context();
    return success();
}

// One web context for every window: one persistent profile, one bridge scheme.
void GtkBackend::create_web_context() {
    // With identifier app and the default XDG folders, data is ~/.local/share/app/webview and the
    // cache ~/.cache/app/webview.
    const std::string data = std::string(g_get_user_data_dir()) + "/" + identifier_ + "/webview";
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + identifier_ + "/webview";
    auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    web_context_ = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(data_manager.get()));
    // WebKit keeps cookies in memory unless told where to store them.
    const std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // No window is made, so nothing loads, before the fences are compiled. The bridge's
    // endpoint answers calls and is never a document of any frame.
    std::vector<std::string> rule_sets;
    // One rule set per fence from AppCore plus a last one for the bridge scheme; with two fences,
    // three filters are compiled, named navigation-fence-0 to navigation-fence-2.
    for (const auto& fence : core_->navigation_fences()) {
        rule_sets.push_back(content_blocker_rules(fence));
    }
    rule_sets.push_back(no_document_rules(BRIDGE_SCHEME));
    // The compiled filters are stored under the cache folder, beside the web view cache.
    fences_ = std::make_unique<FenceFilters>(cache + "/navigation-fences", rule_sets);
    // The bridge maps a calling web view to its window label through window_of and hands each call
    // to AppCore.
    bridge_ = std::make_unique<PageBridge>(
        web_context_.get(), [this](WebKitWebView* web_view) { return window_of(web_view); },
        [this](PageCall call) { core_->on_page_call(std::move(call)); });
}

int GtkBackend::run(AppCore& core) {
    {
        // If quit came before run, its code is returned at once and no loop is made.
        std::lock_guard lock(exit_mutex_);
        if (exit_code_) {
            return *exit_code_;
        }
    }
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    // A compile failure prints the reason and asks to exit with status 1. Otherwise ready_ is set,
    // AppCore is told, and queued second-instance starts are replayed in arrival order.
    auto start = [this, &core](const Result<void>& fenced) {
        if (!fenced) {
            std::cerr << "failed to set up the web view: " << fenced.error().text << '\n';
            core.request_exit(1);
            return;
        }
        ready_ = true;
        core.on_ready();
        // exchange empties the queue first, so a start arriving during the replay goes straight to
        // AppCore, as ready_ is already true.
        for (auto& task : std::exchange(before_ready_, {})) {
            task();
        }
    };
    // Posted so it runs from inside the loop started below; fences_ is null when no web context
    // was built.
    post_to_ui([this, start] {
        if (fences_) {
            fences_->when_ready(start);
        } else {
            start(success());
        }
    });
    {
        // The session's and the terminal's requests to end leave the way the program's
        // own exit does: windows and tray closed, status 0.
        ExitSignals signals([&core] { core.request_exit(0); });
        // The signal sources are removed as soon as the loop returns, before the windows are
        // closed.
        g_main_loop_run(loop_.get());
    }

    // Close the windows and the tray while the UI thread is still ours.
    std::map<std::string, std::unique_ptr<WebWindow>> windows;
    {
        std::lock_guard lock(windows_mutex_);
        // The map is swapped out under the lock and emptied outside it, so the window destructors
        // run without windows_mutex_ held; a backend call from them that locks it would otherwise
        // deadlock on this non-recursive mutex.
        windows.swap(windows_);
    }
    windows.clear();
    trays_.clear();
    std::lock_guard lock(exit_mutex_);
    // A loop that ended without a stored code reports status 0.
    return exit_code_.value_or(0);
}

void GtkBackend::quit(int code) {
    // Only the code is stored if the loop does not exist yet, and run then returns it without
    // starting.
    std::lock_guard lock(exit_mutex_);
    exit_code_ = code;
    if (loop_) {
        g_main_loop_quit(loop_.get());
    }
}

bool GtkBackend::on_ui_thread() const {
    return is_ui_thread();
}

void GtkBackend::post_to_ui(std::function<void()> task) {
    post_to_main_context(std::move(task));
}

// ---- windows ----

Result<void> GtkBackend::create_window(const WindowOptions& config, const Url& start_url) {
    // Null when initialise ended with a handed-over start.
    if (!web_context_) {
        return Error{"the web view engine is not set up"};
    }
    // Only a live window blocks the label; a destroyed one still in the map is replaced below.
    if (has_window(config.label)) {
        return Error{"a window labelled " + config.label + " already exists"};
    }
    WebWindow::Setup setup;
    setup.core = core_;
    setup.application = instance_->application();
    setup.web_context = web_context_.get();
    setup.fences = fences_.get();
    setup.scripts = core_->page_scripts();
    setup.icon = core_->context().default_window_icon;
    // Deleting the window waits for the signal that reported the destruction to return.
    setup.on_destroyed = [this](const std::string& label) {
        // Until the posted task runs, lookups already treat the destroyed window as absent.
        post_to_main_context([this, label] { forget_destroyed_window(label); });
    };
    auto window = WebWindow::create(std::move(setup), config, start_url);
    if (!window) {
        return window.error();
    }
    std::unique_ptr<WebWindow> replaced;  // a destroyed window of that label not yet forgotten
    {
        std::lock_guard lock(windows_mutex_);
        auto& slot = windows_[config.label];
        // The old window, if any, moves to replaced and is deleted at return, after the lock is
        // released.
        replaced = std::exchange(slot, std::move(*window));
    }
    return success();
}

void GtkBackend::forget_destroyed_window(const std::string& label) {
    std::unique_ptr<WebWindow> gone;
    {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(label);
        // The label may have been taken by a new live window since the destroy was posted; that
        // window stays.
        if (it == windows_.end() || !it->second->destroyed()) {
            return;
        }
        gone = std::move(it->second);
        // gone deletes the window when the function returns, outside the lock.
        windows_.erase(it);
    }
}

bool GtkBackend::has_window(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it != windows_.end() && !it->second->destroyed();
}

Result<WebWindow*> GtkBackend::find_window(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    // The lock covers only the lookup; a destroyed window still in the map counts as not found.
    if (it == windows_.end() || it->second->destroyed()) {
        return Error{"window not found"};
    }
    return it->second.get();
}

std::optional<std::string> GtkBackend::window_of(WebKitWebView* web_view) const {
    std::lock_guard lock(windows_mutex_);
    // Linear search matching a live window by its web view; nullopt when the view belongs to none
    // or to a destroyed one.
    for (const auto& [label, window] : windows_) {
        if (window->web_view() == web_view && !window->destroyed()) {
            return label;
        }
    }
    return std::nullopt;
}

Result<void> GtkBackend::show_window(const std::string& label) {
    // Every window operation below follows this pattern: look up a live window by label, return
    // the not-found error, else forward to the window.
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->show();
    return success();
}

Result<void> GtkBackend::restore_window(const std::string& label) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->restore();
    return success();
}

Result<void> GtkBackend::focus_window(const std::string& label) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->focus();
    return success();
}

Result<void> GtkBackend::hide_window(const std::string& label) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->hide();
    return success();
}

Result<bool> GtkBackend::is_window_visible(const std::string& label) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    return (*window)->visible();
}

Result<void> GtkBackend::navigate(const std::string& label, const Url& url) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->navigate(url);
    return success();
}

Result<void> GtkBackend::evaluate_script(const std::string& label, const std::string& script,
                                         std::function<void(std::string json)> on_result) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    (*window)->evaluate(script, std::move(on_result));
    return success();
}

Result<Json> GtkBackend::window_query(const std::string& label, WindowQuery query) {
    auto window = find_window(label);
    if (!window) {
        return window.error();
    }
    return (*window)->query(query);
}

// ---- the tray and the services ----

Result<void> GtkBackend::create_tray(const TrayIconAttributes& attributes, const std::string& id) {
    // Both callbacks capture id so AppCore learns which tray an event came from.
    auto tray = GtkTray::create(
        attributes, id, [this, id](const TrayIconEvent& event) { core_->on_tray_icon_event(id, event); },
        [this, id](const MenuEvent& event) { core_->on_menu_event(id, event); });
    if (!tray) {
        return tray.error();
    }
    // An existing tray with the same id is replaced, and the assignment destroys the old one.
    trays_[id] = std::move(*tray);
    return success();
}

Result<void> GtkBackend::show_notification(const std::string& title, const std::string& body) {
    return send_desktop_notification(identifier_, product_name_, title, body);
}

Result<void> GtkBackend::open_with_system_handler(const std::string& url) {
    return open_uri_with_default_handler(url);
}

bool GtkBackend::take_page_launch(const std::string& label) {
    auto window = find_window(label);
    // False both when no live window has this label and when the window's own take_page_launch
    // returns false.
    return window && (*window)->take_page_launch();
}

Result<void> GtkBackend::reveal_item_in_dir(const std::string& path) {
    return gtk::reveal_item_in_dir(path);
}

Result<void> GtkBackend::set_autostart(bool enabled, const std::vector<std::string>& extra_args) {
    // The entry is named by the configured identifier and labelled with the product name.
    return set_autostart_entry(enabled, identifier_, product_name_, extra_args);
}

Result<bool> GtkBackend::autostart_enabled() {
    return autostart_entry_enabled(identifier_);
}

std::vector<std::string> GtkBackend::command_line_arguments() const {
    // A copy of the arguments read in initialise.
    return arguments_;
}

}  // namespace gtk
}  // namespace platform
