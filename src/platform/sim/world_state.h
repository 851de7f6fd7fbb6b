// The simulated world's shared state: held by the World that a test owns and by the
// backend that the application owns, so that either may go first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim.h"
#include "platform/sim/virtual_clock.h"

namespace platform {
class AppCore;
}

namespace platform::sim::detail {

struct WindowState {
    SimWindow record;
    // Counts the documents: a load's timer only acts while its document is still current.
    std::uint64_t document = 0;
    // The document that last launched another application through a page command.
    std::uint64_t document_that_launched = 0;
};

class WorldState {
public:
    WorldState() : clock(World::START, World::WALL_AT_START) {}

    VirtualClock clock;

    // The world's recorded data; never held while calling into the clock or the core.
    mutable std::mutex mutex;

    // Set once the application is initialised; used on the UI thread only.
    AppCore* core = nullptr;
    std::atomic<std::thread::id> ui_thread_id{};
    std::thread ui_thread;  // touched by the driver only
    std::optional<int> exit_code;

    std::vector<std::string> arguments{"/usr/bin/velto"};
    std::optional<std::string> initialise_failure;
    bool running_instance = false;
    std::vector<std::vector<std::string>> handed_over;

    PageModel page_model;
    ReadyMessages ready_messages;
    ScriptEvaluator script_evaluator;
    std::vector<WindowState> windows;  // in creation order
    std::set<std::string> failing_window_ops;
    std::set<std::string> failing_navigations;
    std::vector<ScriptEvaluationRecord> evaluations;
    std::vector<PageCallRecord> page_calls;

    std::vector<TrayRecord> trays;
    bool fail_tray = false;

    std::vector<NotificationRecord> notifications;
    bool fail_notifications = false;
    std::vector<std::string> opened_urls;
    std::vector<std::string> revealed_items;
    bool fail_opener = false;
    AutostartRecord autostart;
    bool fail_autostart = false;

    WindowState* find_window_locked(const std::string& label) {
        for (auto& w : windows) {
            if (w.record.label == label) {
                return &w;
            }
        }
        return nullptr;
    }
};

// The world that create_backend() binds to: the last World created and not yet destroyed.
std::shared_ptr<WorldState> current_world();
void set_current_world(std::shared_ptr<WorldState> world);

}  // namespace platform::sim::detail
