// The running application: its handle, shared state, windows and web views, events,
// threads and exit. Every operation may be called from any thread unless it says
// otherwise; window and web-view work is carried to the UI thread by the platform.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/url/url.h"

namespace platform {

struct AppContext;

class AppCore;  // internal

// The platform's handle to the running application; cheap to copy.
class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
    [[nodiscard]] AppCore& core() const { return *core_; }
    [[nodiscard]] bool valid() const { return core_ != nullptr; }

private:
    std::shared_ptr<AppCore> core_;
};

AppHandle copy_app_handle(const AppHandle& app);

// ---- shared state, keyed by type ----
namespace detail {
std::shared_ptr<void> look_up_shared_state(const AppHandle& app, std::type_index type);
}
template <class T>
std::shared_ptr<T> look_up_shared_state(const AppHandle& app) {
    return std::static_pointer_cast<T>(detail::look_up_shared_state(app, typeid(T)));
}

// The application context the application was built from.
const AppContext& app_context(const AppHandle& app);

// ---- windows and web views ----
class WebviewWindow {
public:
    WebviewWindow(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
    [[nodiscard]] const AppHandle& app() const { return app_; }
    [[nodiscard]] const std::string& label() const { return label_; }

private:
    AppHandle app_;
    std::string label_;
};

std::optional<WebviewWindow> find_webview_window(const AppHandle& app, std::string_view label);
Result<void> show_window(const WebviewWindow& window);
Result<void> restore_minimized_window(const WebviewWindow& window);
Result<void> focus_window(const WebviewWindow& window);
Result<void> hide_window(const WebviewWindow& window);
// Visible also while minimised. From the UI thread only.
Result<bool> query_window_visibility(const WebviewWindow& window);
// Asks the web view to load `url`; the navigation passes the plug-ins' navigation hooks.
Result<void> navigate_webview(const WebviewWindow& window, const Url& url);
// Runs `script` in the web view's main frame and later calls `on_result` with the value
// as JSON text ("null" when the value has no JSON form or the script threw), on the UI
// thread. An error when the evaluation cannot be started; `on_result` is then dropped.
Result<void> evaluate_script_with_result(const WebviewWindow& window, std::string script,
                                         std::function<void(std::string json)> on_result);

// ---- window events ----
class CloseRequest {
public:
    void cancel() { cancelled_ = true; }
    [[nodiscard]] bool cancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};
void cancel_window_close(CloseRequest& request);

struct WindowEvent {
    enum class Kind { close_requested, destroyed, focused, unfocused, resized, moved, other };
    Kind kind = Kind::other;
    CloseRequest* close = nullptr;  // for close_requested
};

// ---- page loads and navigation (the plug-in hooks) ----
struct PageLoad {
    enum class Event { started, finished };
    Url url;
    Event event = Event::started;
};

// ---- application events ----
struct AppEvent {
    std::uint32_t id = 0;
    std::string payload;  // JSON text
};
using EventListenerId = std::uint32_t;
// Event names consist of letters, digits, "-", "/", ":" and "_".
Result<void> validate_event_name(std::string_view name);
EventListenerId listen_for_app_event(const AppHandle& app, std::string name,
                                     std::function<void(const AppEvent&)> handler);
void unlisten_app_event(const AppHandle& app, EventListenerId id);
// Emits to the application-level listeners and to the pages that listen.
void emit_app_event(const AppHandle& app, std::string_view name, std::string payload_json);

// ---- process ----
// Every argument in order, the program's path first, as the operating system gives it.
std::vector<std::string> list_command_line_arguments(const AppHandle& app);
// Ends the application with `code`; when the loop cannot take the request the process
// ends at once with the same code.
void exit_application(const AppHandle& app, int code);

// ---- threads ----
struct ThreadOptions {
    std::string name;             // empty: unnamed
    std::size_t stack_size = 0;   // 0: the platform's default
};
class Thread {
public:
    struct State;
    Thread() = default;
    explicit Thread(std::shared_ptr<State> s) : state_(std::move(s)) {}
    [[nodiscard]] const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};
// Starts an operating-system thread running `body`; an error carries the system's text.
Result<Thread> start_thread(std::function<void()> body, const ThreadOptions& options = {});
// Waits for the thread; an error carries the failure report when `body` threw.
Result<void> wait_for_thread(Thread& thread);
void detach_thread(Thread& thread);

// ---- the async run time (a small shared pool of worker threads) ----
class AsyncTask {
public:
    struct State;
    AsyncTask() = default;
    explicit AsyncTask(std::shared_ptr<State> s) : state_(std::move(s)) {}
    [[nodiscard]] const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};
AsyncTask start_async_task(std::function<void()> body);
void detach_async_task(AsyncTask& task);
// Waits for the task to end (tests and shutdown).
void wait_for_async_task(AsyncTask& task);

}  // namespace platform
