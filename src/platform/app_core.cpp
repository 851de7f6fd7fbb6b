/*
 * Holds the application's inner state, built once from the builder and context, and stands between
 * the backend and the program's plug-ins, handlers and listeners. The backend calls the on_*
 * methods on the UI thread; these fan out to plug-in hooks, window-event handlers and the command
 * handler. Page calls go either to a plug-in group after the command authority allows them, or to
 * the program's own command handler for its own origin only. Shared state, listeners, the window
 * list and the exit code each sit under their own mutex so that operations on other threads can
 * read them. After the loop ends, release_callbacks drops the callbacks so that the handles they
 * captured stop keeping the core alive.
 */
#include "platform/app_core.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "assets/textos.h"
#include "platform/command_authority.h"
#include "platform/plugin_commands.h"

namespace platform {

// The builder's shared-state entries move into the map keyed by type; emplace keeps the first
// entry when a type repeats. The builder's list is then cleared so that no moved-from values
// remain in it. Without a frontend address, own_origin_url_ stays empty and no frame origin counts
// as the application's own.
AppCore::AppCore(AppBuilder&& builder, AppContext context, std::unique_ptr<Backend> backend)
    : builder_(std::move(builder)), context_(std::move(context)), backend_(std::move(backend)) {
    for (auto& entry : builder_.shared_state) {
        shared_.emplace(entry.type, std::move(entry.value));
    }
    builder_.shared_state.clear();
    if (context_.config.frontend_url) {
        own_origin_url_ = context_.config.frontend_url;
    }
}

AppCore::~AppCore() = default;

// Returns null for a type never added; the template caller casts to T with static_pointer_cast, so
// each value must be stored under the type_index of its own type.
std::shared_ptr<void> AppCore::shared_state(std::type_index type) const {
    std::lock_guard lock(shared_mutex_);
    auto it = shared_.find(type);
    return it == shared_.end() ? nullptr : it->second;
}

// Replaces any value already stored for the type, unlike the constructor's emplace, which keeps
// the first.
void AppCore::add_shared_state(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(shared_mutex_);
    shared_[type] = std::move(value);
}

// Inline on the UI thread, so a caller already there sees the effect before this returns;
// otherwise the task runs later, in the backend's posting order.
void AppCore::run_on_ui(std::function<void()> task) {
    if (backend_->on_ui_thread()) {
        task();
    } else {
        backend_->post_to_ui(std::move(task));
    }
}

// The bridge script always comes first and runs in all frames, then the global interface scripts
// when the context has them, then each plug-in that has an init script, with the frame kind that
// plug-in chose.
std::vector<InjectedScript> AppCore::page_scripts() const {
    std::vector<InjectedScript> scripts;
    scripts.push_back({std::string(assets::PLATFORM_BRIDGE_SCRIPT), InitScriptKind::all_frames});
    if (context_.global_api_scripts) {
        for (auto script : *context_.global_api_scripts) {
            scripts.push_back({std::string(script), InitScriptKind::all_frames});
        }
    }
    for (const auto& plugin : builder_.plugins) {
        if (plugin.init_script) {
            scripts.push_back({*plugin.init_script, plugin.init_script_kind});
        }
    }
    return scripts;
}

// Copies the fences in plug-in registration order; plug-ins without one add nothing.
std::vector<NavigationFence> AppCore::navigation_fences() const {
    std::vector<NavigationFence> fences;
    for (const auto& plugin : builder_.plugins) {
        if (plugin.navigation_fence) {
            fences.push_back(*plugin.navigation_fence);
        }
    }
    return fences;
}

// A plain string comparison: a frame whose origin differs from the frontend's only by port is not
// the application's own, and with no frontend address the result is always false.
bool AppCore::is_own_origin(std::string_view frame_origin) const {
    // Exactly the frontend address's origin. The local-page host would count as well on a
    // backend that serves the application's pages under it; none of these does, so there
    // any server that answers for that name is just another page.
    return own_origin_url_ && frame_origin == url_origin(*own_origin_url_);
}

Result<Url> AppCore::start_url(const WindowOptions& window) const {
    const auto& content = window.content;
    if (content.kind == WindowContent::Kind::external_url) {
        if (!content.url) {
            return Error{"the window " + window.label + " names no URL"};
        }
        return *content.url;
    }
    if (!context_.config.frontend_url) {
        return Error{"the window " + window.label + " has an application path but no frontend address"};
    }
    const Url& base = *context_.config.frontend_url;
    // "index.html" stands for the frontend address itself.
    if (content.path == "index.html") {
        return base;
    }
    return parse_url(content.path, &base);
}

// ---- backend callbacks ----

void AppCore::on_ready() {
    // The first window that fails stops the loop, so later windows are not created, the setup hook
    // does not run, and an exit with code 1 is requested.
    for (const auto& window : context_.config.windows) {
        auto url = start_url(window);
        if (!url) {
            std::cerr << "failed to create the window " << window.label << ": " << url.error().text << '\n';
            request_exit(1);
            return;
        }
        {
            // The label is recorded before create_window, so window_exists is already true for
            // events raised during creation; a failed creation removes it again.
            std::lock_guard lock(windows_mutex_);
            windows_.push_back(window.label);
        }
        if (auto r = backend_->create_window(window, *url); !r) {
            forget_window(window.label);
            std::cerr << "failed to create the window " << window.label << ": " << r.error().text << '\n';
            request_exit(1);
            return;
        }
    }
    // Runs only after every configured window was created; a failure requests exit with code 1,
    // but this method then returns normally.
    if (builder_.setup_hook) {
        App app(shared_from_this());
        if (auto r = builder_.setup_hook(app); !r) {
            std::cerr << "failed to set up the application: " << r.error().text << '\n';
            request_exit(1);
        }
    }
}

// The first plug-in that returns false blocks the navigation and the plug-ins after it are not
// asked; plug-ins without a hook are skipped.
bool AppCore::on_navigation(const std::string& label, const Url& url) {
    WebviewWindow window(handle(), label);
    for (const auto& plugin : builder_.plugins) {
        if (plugin.on_navigation && !plugin.on_navigation(window, url)) {
            return false;
        }
    }
    return true;
}

void AppCore::on_page_load(const std::string& label, const PageLoad& load) {
    WebviewWindow window(handle(), label);
    for (const auto& plugin : builder_.plugins) {
        if (plugin.on_page_load) {
            plugin.on_page_load(window, load);
        }
    }
}

// Every handler sees the destroyed event while the label is still listed; the window is forgotten
// only after the last handler has run.
void AppCore::on_window_event(const std::string& label, WindowEvent& event) {
    WebviewWindow window(handle(), label);
    for (const auto& handler : builder_.window_event_handlers) {
        handler(window, event);
    }
    if (event.kind == WindowEvent::Kind::destroyed) {
        forget_window(label);
    }
}

// Arguments are read before authorisation, so a malformed body is rejected even for unknown
// commands. A command "plugin:dialog|open" is split at the first bar into group "dialog" and
// command "open"; one with no bar is reported as not found.
void AppCore::on_page_call(PageCall call) {
    Responder responder(std::move(call.send_reply));
    // Read once, bounded, before any command sees it.
    auto arguments = read_page_call_arguments(call.command, call.body);
    if (!arguments) {
        responder.reply({false, error_text_to_json(arguments.error().text)});
        return;
    }
    const bool own = is_own_origin(call.frame_origin);
    constexpr std::string_view plugin_prefix = "plugin:";
    if (call.command.starts_with(plugin_prefix)) {
        // The frame URL pointer refers into `call` and is valid only for the duration of this
        // authorisation.
        CommandCaller caller{call.window_label, call.webview_label, own,
                             call.frame_url ? &*call.frame_url : nullptr};
        if (auto r = authorize_command(context_.command_authority, call.command, caller); !r) {
            responder.reply({false, error_text_to_json(r.error().text)});
            return;
        }
        std::string_view rest = std::string_view(call.command).substr(plugin_prefix.size());
        auto bar = rest.find('|');
        if (bar == std::string_view::npos) {
            responder.reply({false, error_text_to_json("Command " + call.command + " not found")});
            return;
        }
        // std::function needs a copyable target, so the responder is held in a shared_ptr; every
        // copy of send_reply replies through the same responder.
        call.send_reply = [r = std::make_shared<Responder>(std::move(responder))](CommandReply reply) mutable {
            r->reply(std::move(reply));
        };
        answer_plugin_command(call, *arguments, rest.substr(0, bar), rest.substr(bar + 1));
        return;
    }
    // The application's own commands are answered for its own origin only.
    if (!own) {
        responder.reply({false, error_text_to_json("Command " + call.command + " not allowed by ACL")});
        return;
    }
    CommandCall command{call.command, std::move(*arguments), WebviewWindow(handle(), call.webview_label),
                        std::move(responder)};
    // False when no handler is set or the handler declines the command; either way the caller is
    // told the command was not found.
    bool handled = builder_.command_handler && builder_.command_handler(command);
    if (!handled) {
        command.responder.reply({false, error_text_to_json("Command " + command.name + " not found")});
    }
}

// The request points at `arguments` and the local `webview`, so it is valid only during this call.
// The loop stops at the first plug-in with the group's name that has a command hook; if none
// answers, the platform's own groups are tried, and if they yield nothing either, the command is
// reported as unsupported.
void AppCore::answer_plugin_command(PageCall& call, const CommandArguments& arguments, std::string_view group,
                                    std::string_view command) {
    WebviewWindow webview(handle(), call.webview_label);
    PluginCommand request{std::string(command), &arguments, &webview,
                          command_global_scope(context_.command_authority, group)};
    std::optional<Result<Json>> result;
    // The plug-in of that name answers first; the platform's own groups after it.
    for (const auto& plugin : builder_.plugins) {
        if (plugin.name == group && plugin.on_command) {
            result = plugin.on_command(request);
            break;
        }
    }
    if (!result) {
        result = answer_platform_command(*this, call, group, request);
    }
    if (!result) {
        call.send_reply({false, error_text_to_json("command " + std::string(group) + "|" + std::string(command) +
                                                   " is not supported on this platform")});
        return;
    }
    if (result->ok()) {
        call.send_reply({true, std::move(result->value())});
    } else {
        call.send_reply({false, error_text_to_json(result->error().text)});
    }
}

// Does nothing when no callback is set; wants_single_instance reports that same condition.
void AppCore::on_second_instance(std::vector<std::string> args, std::string cwd) {
    if (second_instance_) {
        second_instance_(handle(), std::move(args), std::move(cwd));
    }
}

// Registering an id again replaces its earlier attributes and handlers.
void AppCore::register_tray(const std::string& id, TrayIconAttributes attributes) {
    trays_[id] = std::move(attributes);
}

// Events for unknown tray ids, or for trays without that handler, are dropped.
void AppCore::on_tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
    auto it = trays_.find(tray_id);
    if (it != trays_.end() && it->second.on_icon_event) {
        it->second.on_icon_event(TrayIcon(handle(), tray_id), event);
    }
}

void AppCore::on_menu_event(const std::string& tray_id, const MenuEvent& event) {
    auto it = trays_.find(tray_id);
    if (it != trays_.end() && it->second.on_menu_event) {
        it->second.on_menu_event(handle(), event);
    }
}

// ---- events ----

EventListenerId AppCore::listen(std::string name, std::function<void(const AppEvent&)> handler) {
    // Application and page listeners draw ids from one counter that starts at 1, so an id alone is
    // enough to unlisten either kind.
    std::lock_guard lock(listeners_mutex_);
    EventListenerId id = next_listener_++;
    listeners_.push_back({id, std::move(name), std::move(handler), {}, 0});
    return id;
}

EventListenerId AppCore::listen_from_page(std::string name, std::string window_label, std::uint64_t page_handler) {
    std::lock_guard lock(listeners_mutex_);
    EventListenerId id = next_listener_++;
    // The empty handler marks this as a page listener; emit skips it, and deliver_to_pages selects
    // it.
    listeners_.push_back({id, std::move(name), nullptr, std::move(window_label), page_handler});
    return id;
}

// An unknown id removes nothing.
void AppCore::unlisten(EventListenerId id) {
    std::lock_guard lock(listeners_mutex_);
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void AppCore::emit(std::string_view name, const std::string& payload) {
    std::vector<std::function<void(const AppEvent&)>> handlers;
    AppEvent event;
    {
        std::lock_guard lock(listeners_mutex_);
        // The event id is taken under the lock, so concurrent emits never share an id.
        event.id = next_event_id_++;
        for (const auto& l : listeners_) {
            if (l.name == name && l.handler) {
                handlers.push_back(l.handler);
            }
        }
    }
    event.payload = payload;
    // Handlers run outside the lock: one may listen or emit in turn.
    for (const auto& h : handlers) {
        h(event);
    }
    // An empty window filter sends the event to page listeners in every window.
    deliver_to_pages(std::string(name), payload, {});
}

// The payload is pasted into the script unchanged and must already be valid JSON text, while the
// name is quoted. For name "ready", payload "{}" and handler 7 the script is
// window.__NATIVE__&&window.__NATIVE__.event.__dispatch("ready",{},7). The window is checked again
// on the UI thread, since it may close between collecting targets and running the script, and the
// script's result is ignored.
void AppCore::deliver_to_pages(const std::string& name, const std::string& payload, std::string_view only_window) {
    std::vector<std::pair<std::string, std::uint64_t>> targets;
    {
        std::lock_guard lock(listeners_mutex_);
        for (const auto& l : listeners_) {
            if (l.name == name && !l.handler && (only_window.empty() || l.window_label == only_window)) {
                targets.emplace_back(l.window_label, l.page_handler);
            }
        }
    }
    for (auto& [label, handler_id] : targets) {
        std::string script = "window.__NATIVE__&&window.__NATIVE__.event.__dispatch(" + json_quote(name) + "," +
                             payload + "," + std::to_string(handler_id) + ")";
        run_on_ui([this, label = label, script = std::move(script)] {
            if (window_exists(label)) {
                (void)backend_->evaluate_script(label, script, [](const std::string&) {});
            }
        });
    }
}

// ---- windows and exit ----

bool AppCore::window_exists(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return std::find(windows_.begin(), windows_.end(), label) != windows_.end();
}

std::vector<std::string> AppCore::window_labels() const {
    std::lock_guard lock(windows_mutex_);
    return windows_;
}

void AppCore::forget_window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    std::erase(windows_, label);
}

// The code is stored before quit is posted, so exit_code() already reports it; with several
// requests, the last one stored wins.
void AppCore::request_exit(int code) {
    {
        std::lock_guard lock(exit_mutex_);
        exit_code_ = code;
    }
    run_on_ui([this, code] { backend_->quit(code); });
}

// Listeners are cleared under their lock because other threads may still emit. The plug-in entries
// stay in place, so plugins() still lists them; only their hooks are cleared.
void AppCore::release_callbacks() {
    {
        std::lock_guard lock(listeners_mutex_);
        listeners_.clear();
    }
    trays_.clear();
    second_instance_ = nullptr;
    builder_.command_handler = nullptr;
    builder_.setup_hook = nullptr;
    builder_.window_event_handlers.clear();
    for (auto& plugin : builder_.plugins) {
        plugin.on_navigation = nullptr;
        plugin.on_page_load = nullptr;
        plugin.on_command = nullptr;
        plugin.initialise = nullptr;
    }
}

// Empty until request_exit has been called.
std::optional<int> AppCore::exit_code() const {
    std::lock_guard lock(exit_mutex_);
    return exit_code_;
}

}  // namespace platform
