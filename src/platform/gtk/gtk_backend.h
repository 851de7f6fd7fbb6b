// The Linux backend: GTK 3 windows holding WebKitGTK web views, the GLib main loop on
// the main thread, single instance through GApplication on the session bus, and the
// desktop services (tray, notifications, opener, autostart).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/gtk/gobject_ptr.h"

namespace platform::gtk {

class ApplicationInstance;
class GtkTray;
class PageBridge;
class FenceFilters;
class WebWindow;

class GtkBackend final : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    Result<void> initialise(AppCore& core, std::optional<int>& handed_over) override;
    int run(AppCore& core) override;
    void quit(int code) override;

    [[nodiscard]] bool on_ui_thread() const override;
    void post_to_ui(std::function<void()> task) override;

    Result<void> create_window(const WindowOptions& config, const Url& start_url) override;
    [[nodiscard]] bool has_window(const std::string& label) const override;
    Result<void> show_window(const std::string& label) override;
    Result<void> restore_window(const std::string& label) override;
    Result<void> focus_window(const std::string& label) override;
    Result<void> hide_window(const std::string& label) override;
    Result<bool> is_window_visible(const std::string& label) override;
    Result<void> navigate(const std::string& label, const Url& url) override;
    Result<void> evaluate_script(const std::string& label, const std::string& script,
                                 std::function<void(std::string json)> on_result) override;
    Result<Json> window_query(const std::string& label, WindowQuery query) override;

    Result<void> create_tray(const TrayIconAttributes& attributes, const std::string& id) override;

    Result<void> show_notification(const std::string& title, const std::string& body) override;
    Result<void> open_with_system_handler(const std::string& url) override;
    bool take_page_launch(const std::string& label) override;
    Result<void> reveal_item_in_dir(const std::string& path) override;
    Result<void> set_autostart(bool enabled, const std::vector<std::string>& extra_args) override;
    Result<bool> autostart_enabled() override;

    [[nodiscard]] std::vector<std::string> command_line_arguments() const override;

private:
    Result<WebWindow*> find_window(const std::string& label) const;
    std::optional<std::string> window_of(WebKitWebView* web_view) const;
    void create_web_context();
    void forget_destroyed_window(const std::string& label);

    AppCore* core_ = nullptr;
    std::vector<std::string> arguments_;
    std::string identifier_;
    std::string product_name_;

    std::unique_ptr<ApplicationInstance> instance_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<FenceFilters> fences_;
    std::map<std::string, std::unique_ptr<GtkTray>> trays_;
    mutable std::mutex windows_mutex_;  // guards the map; the windows are used on the UI thread
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;

    bool ready_ = false;  // on_ready has been called (UI thread only)
    // What came in before that, to run right after it (UI thread only).
    std::vector<std::function<void()>> before_ready_;
    GMainLoopPtr loop_;
    std::mutex exit_mutex_;
    std::optional<int> exit_code_;
};

}  // namespace platform::gtk
