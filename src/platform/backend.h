// The interface every backend (gtk, sim, later win32) implements. Only the platform
// core calls it. Methods marked UI run on the UI thread only; the core carries calls
// from other threads there with post_to_ui.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/json.h"
#include "platform/page_request.h"
#include "platform/plugin.h"
#include "platform/result.h"
#include "platform/tray.h"
#include "platform/window_query.h"

namespace platform {

class AppCore;
struct WindowOptions;

// A page's call through the bridge, as the engine reports it.
struct PageCall {
    std::string webview_label;
    std::string window_label;
    // The calling frame's origin as the engine gives it (e.g. "https://host", "null").
    std::string frame_origin;
    // The calling frame's URL, where the engine gives it.
    std::optional<Url> frame_url;
    std::string command;
    // As the page sent it: the platform reads it (read_page_call_arguments), not the backend.
    PageCallBody body;
    std::function<void(CommandReply)> send_reply;  // called exactly once, on the UI thread
};

class Backend {
public:
    virtual ~Backend() = default;

    // While the application is built: open the display, set up the run time, claim the
    // single instance. `core.second_instance()` says whether to claim one. A later start
    // that hands over returns the exit status it should end with in `handed_over`.
    virtual Result<void> initialise(AppCore& core, std::optional<int>& handed_over) = 0;
    // Runs the loop on the calling thread. Once ready it calls core.on_ready() (which
    // creates the windows and runs setup); returns the exit code asked for.
    virtual int run(AppCore& core) = 0;
    virtual void quit(int code) = 0;

    [[nodiscard]] virtual bool on_ui_thread() const = 0;
    virtual void post_to_ui(std::function<void()> task) = 0;

    // UI: windows and web views. `start_url` is what the window opens.
    virtual Result<void> create_window(const WindowOptions& options, const Url& start_url) = 0;
    [[nodiscard]] virtual bool has_window(const std::string& label) const = 0;
    virtual Result<void> show_window(const std::string& label) = 0;
    virtual Result<void> restore_window(const std::string& label) = 0;
    virtual Result<void> focus_window(const std::string& label) = 0;
    virtual Result<void> hide_window(const std::string& label) = 0;
    virtual Result<bool> is_window_visible(const std::string& label) = 0;
    virtual Result<void> navigate(const std::string& label, const Url& url) = 0;
    virtual Result<void> evaluate_script(const std::string& label, const std::string& script,
                                         std::function<void(std::string json)> on_result) = 0;

    // UI: what a page may ask about a window through the page interface (see
    // WindowQuery). An error for what the window cannot tell now.
    virtual Result<Json> window_query(const std::string& label, WindowQuery query) = 0;

    // UI: whether a page of that web view may launch another application now, through a
    // page command that names no gesture: for a gesture of the user that has launched
    // nothing yet, or else once for each document the web view loads. Taken if so.
    virtual bool take_page_launch(const std::string& label) = 0;

    // UI: the tray.
    virtual Result<void> create_tray(const TrayIconAttributes& attributes, const std::string& id) = 0;

    // Any thread: services.
    virtual Result<void> show_notification(const std::string& title, const std::string& body) = 0;
    virtual Result<void> open_with_system_handler(const std::string& url) = 0;
    virtual Result<void> reveal_item_in_dir(const std::string& path) = 0;
    virtual Result<void> set_autostart(bool enabled, const std::vector<std::string>& extra_args) = 0;
    virtual Result<bool> autostart_enabled() = 0;

    [[nodiscard]] virtual std::vector<std::string> command_line_arguments() const = 0;
};

// Defined by the one backend linked into the binary.
std::unique_ptr<Backend> create_backend();

}  // namespace platform
