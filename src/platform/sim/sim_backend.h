// The simulated backend: windows, pages, tray and services of a World, driven by its
// virtual clock.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/sim/world_state.h"

namespace platform::sim::detail {

class SimBackend final : public Backend {
public:
    explicit SimBackend(std::shared_ptr<WorldState> world) : world_(std::move(world)) {}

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
    std::shared_ptr<WorldState> world_;
};

// ---- the page model, on the UI thread (pages.cpp) ----
// Asks the platform whether `url` may load in `label` and, if so, starts loading it.
void begin_navigation(const std::shared_ptr<WorldState>& world, const std::string& label, const Url& url);
// The page in `label` sends `messages` through the bridge by itself.
void send_page_messages(const std::shared_ptr<WorldState>& world, const std::string& label, const Url& page,
                        const std::vector<PageMessage>& messages);
// Hands a page call to the platform and records it with its reply.
void deliver_page_call(const std::shared_ptr<WorldState>& world, PageCallRecord record,
                       std::optional<Url> frame_url, std::function<void(const CommandReply&)> on_reply);
// Tells the platform about a window event, later on the UI thread.
void post_window_event(const std::shared_ptr<WorldState>& world, const std::string& label,
                       WindowEvent::Kind kind);

// The text of a failed window operation and of a missing window.
std::string window_op_failure(const std::string& label);
std::string missing_window(const std::string& label);

}  // namespace platform::sim::detail
