// The ready-made plug-ins and the services they register as shared state.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/plugin.h"
#include "platform/result.h"

namespace platform {

// ---- single instance ----
using SecondInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;
Plugin prepare_single_instance_plugin(SecondInstanceCallback callback);

// ---- desktop notifications ----
class NotificationService {
public:
    explicit NotificationService(AppCore& core) : core_(&core) {}
    [[nodiscard]] AppCore& core() const { return *core_; }

private:
    AppCore* core_;
};
struct Notification {
    std::shared_ptr<NotificationService> service;
    std::string title;
    std::string body;
};
Plugin prepare_notification_plugin();
Notification prepare_notification(const std::shared_ptr<NotificationService>& service);
// The longest title and the longest body, in bytes, that the service hands over. Longer
// texts are refused, not cut: what is shown is always what was asked for, and a Notify
// message stays far below every session bus's message limit (markup escaping at most
// quintuples the body).
inline constexpr std::size_t MAX_NOTIFICATION_TEXT_BYTES = std::size_t{64} * 1024;
// Hands the notification over for display without waiting for it; an error when the
// hand-over fails or a text is longer than MAX_NOTIFICATION_TEXT_BYTES.
Result<void> show_notification(const Notification& notification);

// ---- the URL opener ----
class OpenerService {
public:
    explicit OpenerService(AppCore& core) : core_(&core) {}
    [[nodiscard]] AppCore& core() const { return *core_; }

private:
    AppCore* core_;
};
Plugin prepare_opener_plugin();
// Hands an address to the system's default handler, as the URL parser serialises it:
// the handler never sees a text that the parser did not read.
Result<void> open_with_system_handler(OpenerService& opener, const Url& url);

// ---- start with the operating system ----
class AutostartService {
public:
    AutostartService(AppCore& core, int launcher_kind, std::vector<std::string> extra_args)
        : core_(&core), launcher_kind_(launcher_kind), extra_args_(std::move(extra_args)) {}
    [[nodiscard]] AppCore& core() const { return *core_; }
    [[nodiscard]] int launcher_kind() const { return launcher_kind_; }
    [[nodiscard]] const std::vector<std::string>& extra_args() const { return extra_args_; }

private:
    AppCore* core_;
    int launcher_kind_;
    std::vector<std::string> extra_args_;
};
Plugin prepare_autostart_plugin(int launcher_kind, std::vector<std::string> extra_args);
Result<void> enable_autostart(AutostartService& service);
Result<void> disable_autostart(AutostartService& service);
Result<bool> is_autostart_enabled(AutostartService& service);

// ---- the self-updater (platform/updater/) ----
Plugin prepare_updater_plugin();

}  // namespace platform
