// The application's inner state, shared by the platform's operations and the backend.
// Not part of the API the program uses.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/app_context.h"
#include "platform/backend.h"
#include "platform/builder.h"
#include "platform/services.h"

namespace platform {

// The host under which the platform would serve the application's own local pages.
inline constexpr std::string_view LOCAL_PAGES_HOST = "shell.localhost";

struct InjectedScript {
    std::string source;
    InitScriptKind kind = InitScriptKind::main_frame;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    AppCore(AppBuilder&& builder, AppContext context, std::unique_ptr<Backend> backend);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    [[nodiscard]] AppHandle handle() { return AppHandle(shared_from_this()); }
    [[nodiscard]] Backend& backend() const { return *backend_; }
    [[nodiscard]] const AppContext& context() const { return context_; }
    [[nodiscard]] const std::vector<Plugin>& plugins() const { return builder_.plugins; }

    std::shared_ptr<void> shared_state(std::type_index type) const;
    void add_shared_state(std::type_index type, std::shared_ptr<void> value);

    // Runs `task` on the UI thread: at once when called there, else posted.
    void run_on_ui(std::function<void()> task);

    // The scripts injected into every page, in order: the bridge and the global page
    // interface, then the plug-ins' initialisation scripts in registration order.
    [[nodiscard]] std::vector<InjectedScript> page_scripts() const;
    // The plug-ins' navigation fences: a main-frame load must pass every one.
    [[nodiscard]] std::vector<NavigationFence> navigation_fences() const;
    // Whether a frame origin ("scheme://host[:port]") is the application's own.
    [[nodiscard]] bool is_own_origin(std::string_view frame_origin) const;
    // The URL the window opens, from its configured content.
    [[nodiscard]] Result<Url> start_url(const WindowOptions& window) const;

    // ---- called by the backend, on the UI thread ----
    void on_ready();
    bool on_navigation(const std::string& label, const Url& url);
    void on_page_load(const std::string& label, const PageLoad& load);
    void on_window_event(const std::string& label, WindowEvent& event);
    void on_page_call(PageCall call);
    void on_second_instance(std::vector<std::string> args, std::string cwd);
    void on_tray_icon_event(const std::string& tray_id, const TrayIconEvent& event);
    void on_menu_event(const std::string& tray_id, const MenuEvent& event);

    // ---- used by the operations ----
    void set_second_instance_callback(SecondInstanceCallback cb) { second_instance_ = std::move(cb); }
    [[nodiscard]] bool wants_single_instance() const { return static_cast<bool>(second_instance_); }
    void register_tray(const std::string& id, TrayIconAttributes attributes);
    EventListenerId listen(std::string name, std::function<void(const AppEvent&)> handler);
    void unlisten(EventListenerId id);
    void emit(std::string_view name, const std::string& payload);
    // A page listener: `window_label` gets the event through its page interface.
    EventListenerId listen_from_page(std::string name, std::string window_label, std::uint64_t page_handler);
    void request_exit(int code);
    // Once the loop has ended: drops every callback the application holds, so that the
    // handles they captured no longer keep the application alive.
    void release_callbacks();
    // The windows that exist (any thread).
    [[nodiscard]] bool window_exists(std::string_view label) const;
    [[nodiscard]] std::vector<std::string> window_labels() const;
    void forget_window(const std::string& label);
    [[nodiscard]] std::optional<int> exit_code() const;

private:
    struct Listener {
        EventListenerId id;
        std::string name;
        std::function<void(const AppEvent&)> handler;  // empty for page listeners
        std::string window_label;
        std::uint64_t page_handler = 0;
    };

    void answer_plugin_command(PageCall& call, const CommandArguments& arguments, std::string_view group,
                               std::string_view command);
    void deliver_to_pages(const std::string& name, const std::string& payload, std::string_view only_window);

    AppBuilder builder_;
    AppContext context_;
    std::unique_ptr<Backend> backend_;
    std::optional<Url> own_origin_url_;

    mutable std::mutex shared_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> shared_;

    SecondInstanceCallback second_instance_;
    std::map<std::string, TrayIconAttributes> trays_;

    std::mutex listeners_mutex_;
    std::vector<Listener> listeners_;
    EventListenerId next_listener_ = 1;
    std::uint32_t next_event_id_ = 1;

    mutable std::mutex windows_mutex_;
    std::vector<std::string> windows_;

    mutable std::mutex exit_mutex_;
    std::optional<int> exit_code_;
};

}  // namespace platform
