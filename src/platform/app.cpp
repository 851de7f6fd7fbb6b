// The operations on the running application. Window and web-view work runs on the UI
// thread: called there it runs at once and reports its own result; called from another
// thread it is carried there, and the caller learns only what can be told at once.
#include "platform/app.h"

#include <cctype>
#include <future>

#include "platform/app_core.h"

namespace platform {

AppHandle copy_app_handle(const AppHandle& app) { return app; }

namespace detail {
std::shared_ptr<void> look_up_shared_state(const AppHandle& app, std::type_index type) {
    if (!app.valid()) {
        return nullptr;
    }
    return app.core().shared_state(type);
}
}  // namespace detail

const AppContext& app_context(const AppHandle& app) { return app.core().context(); }

std::optional<WebviewWindow> find_webview_window(const AppHandle& app, std::string_view label) {
    if (!app.valid() || !app.core().window_exists(label)) {
        return std::nullopt;
    }
    return WebviewWindow(app, std::string(label));
}

namespace {

// Runs a window operation on the UI thread.
Result<void> on_window(const WebviewWindow& window, Result<void> (Backend::*op)(const std::string&)) {
    AppCore& core = window.app().core();
    if (!core.window_exists(window.label())) {
        return Error{"window " + window.label() + " not found"};
    }
    if (core.backend().on_ui_thread()) {
        return (core.backend().*op)(window.label());
    }
    core.backend().post_to_ui([&core, label = window.label(), op] {
        if (core.window_exists(label)) {
            (void)(core.backend().*op)(label);
        }
    });
    return success();
}

}  // namespace

Result<void> show_window(const WebviewWindow& w) { return on_window(w, &Backend::show_window); }
Result<void> restore_minimized_window(const WebviewWindow& w) { return on_window(w, &Backend::restore_window); }
Result<void> focus_window(const WebviewWindow& w) { return on_window(w, &Backend::focus_window); }
Result<void> hide_window(const WebviewWindow& w) { return on_window(w, &Backend::hide_window); }

Result<bool> query_window_visibility(const WebviewWindow& window) {
    AppCore& core = window.app().core();
    if (!core.backend().on_ui_thread()) {
        return Error{"window visibility can only be asked on the UI thread"};
    }
    if (!core.window_exists(window.label())) {
        return Error{"window " + window.label() + " not found"};
    }
    return core.backend().is_window_visible(window.label());
}

Result<void> navigate_webview(const WebviewWindow& window, const Url& url) {
    AppCore& core = window.app().core();
    if (!core.window_exists(window.label())) {
        return Error{"webview " + window.label() + " not found"};
    }
    if (core.backend().on_ui_thread()) {
        return core.backend().navigate(window.label(), url);
    }
    // The caller waits for the UI thread's answer, so that a refused navigation reaches
    // it. The UI thread never waits for other threads, so this cannot deadlock; a task
    // that the loop drops unrun (the loop has ended) answers with an error.
    auto answer = std::make_shared<std::promise<Result<void>>>();
    auto result = answer->get_future();
    core.backend().post_to_ui([&core, label = window.label(), url, answer] {
        if (!core.window_exists(label)) {
            answer->set_value(Error{"webview " + label + " not found"});
            return;
        }
        answer->set_value(core.backend().navigate(label, url));
    });
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return Error{"the application's event loop has ended"};
    }
}

Result<void> evaluate_script_with_result(const WebviewWindow& window, std::string script,
                                         std::function<void(std::string json)> on_result) {
    AppCore& core = window.app().core();
    if (!core.window_exists(window.label())) {
        return Error{"webview " + window.label() + " not found"};
    }
    if (core.backend().on_ui_thread()) {
        return core.backend().evaluate_script(window.label(), script, std::move(on_result));
    }
    core.backend().post_to_ui(
        [&core, label = window.label(), script = std::move(script), cb = std::move(on_result)]() mutable {
            if (core.window_exists(label)) {
                (void)core.backend().evaluate_script(label, script, std::move(cb));
            }
        });
    return success();
}

void cancel_window_close(CloseRequest& request) { request.cancel(); }

Result<void> validate_event_name(std::string_view name) {
    if (name.empty()) {
        return Error{"Event name must not be empty"};
    }
    for (unsigned char c : name) {
        if (!(std::isalnum(c) != 0 || c == '-' || c == '/' || c == ':' || c == '_')) {
            return Error{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
        }
    }
    return success();
}

EventListenerId listen_for_app_event(const AppHandle& app, std::string name,
                                     std::function<void(const AppEvent&)> handler) {
    return app.core().listen(std::move(name), std::move(handler));
}

void unlisten_app_event(const AppHandle& app, EventListenerId id) { app.core().unlisten(id); }

void emit_app_event(const AppHandle& app, std::string_view name, std::string payload_json) {
    app.core().emit(name, payload_json);
}

std::vector<std::string> list_command_line_arguments(const AppHandle& app) {
    return app.core().backend().command_line_arguments();
}

void exit_application(const AppHandle& app, int code) { app.core().request_exit(code); }

}  // namespace platform
