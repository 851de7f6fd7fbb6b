// The simulated backend's test interface: a deterministic world with a virtual clock,
// scripted pages and recorded services, for tests that run the platform without a display.
//
// A test creates the World first: it installs the virtual clock and is the world that the
// next create_backend() binds to. Then it builds the application as the program does,
// starts the UI loop with start(), and moves virtual time with run_for()/run_until().
// Every getter returns a copy taken under the world's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/app_context.h"
#include "platform/bridge.h"
#include "platform/builder.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/page_request.h"
#include "platform/tray.h"
#include "platform/url/url.h"

namespace platform::sim {

namespace detail {
class WorldState;
}

// How the document at an address behaves once a web view loads it.
struct PageBehaviour {
    // False: the server cannot be reached; the engine's error page loads instead.
    bool reachable = true;
    Duration load_time = std::chrono::seconds(1);
    // A web page runs the injected initialisation scripts (and so sends its ready
    // messages); false for a page that does not.
    bool runs_init_scripts = true;
    // The page's scripts never finish: no script evaluation is answered, no signal is sent.
    bool hangs = false;
};
// Decides, for each navigation, how the page at the address behaves. Asked once per
// navigation that goes ahead; the answer holds for that document's whole life.
using PageModel = std::function<PageBehaviour(const Url&)>;

// A call that a page's own scripts send through the bridge.
struct PageMessage {
    std::string command;
    Json arguments;
};

// The calls that a web document whose initialisation scripts run sends once it is ready
// (at DOMContentLoaded, just before its load finishes). None unless a test says so.
using ReadyMessages = std::function<std::vector<PageMessage>(const std::string& label, const Url& page)>;

// What a document does with a script the platform evaluates in it.
struct ScriptReply {
    // The value as JSON text; nothing for "null".
    std::optional<std::string> value;
    // The script never finishes: no answer comes.
    bool never_answers = false;
    // Sent through the bridge while the script runs, before the answer arrives.
    std::vector<PageMessage> sends;
};
// Answers a script in a loaded document that neither hangs nor failed to load; without
// an evaluator every script answers "null".
using ScriptEvaluator = std::function<ScriptReply(const std::string& label, const Url& page,
                                                  const PageBehaviour& behaviour, const std::string& script)>;

struct NavigationRecord {
    Url url;
    bool allowed = false;  // false: a navigation hook cancelled it
    Instant at;
};

enum class LoadState { none, loading, loaded };

enum class WindowOp { show, restore, focus, hide, minimize };
struct WindowOpRecord {
    WindowOp op;
    bool ok = true;  // false: the operation failed (fail_window_ops)
    Instant at;
};

struct SimWindow {
    std::string label;
    WindowOptions config;
    bool visible = false;  // true also while minimised
    bool minimized = false;
    bool focused = false;
    std::optional<Url> url;  // the document shown or loading
    LoadState load = LoadState::none;
    // The behaviour of the current document (while loading: of the one being loaded).
    std::optional<PageBehaviour> page;
    std::vector<NavigationRecord> navigations;
    std::vector<WindowOpRecord> operations;
};

struct ScriptEvaluationRecord {
    std::string label;
    std::string script;
    Instant at;
};

struct PageCallRecord {
    std::string label;
    std::string frame_origin;
    std::string command;
    PageCallBody body;  // as the page sent it
    // Whether the page sent it by itself (a ready message, a script's call) or a test did.
    bool from_page_script = false;
    std::optional<CommandReply> reply;
    Instant at;
};

struct NotificationRecord {
    std::string title;
    std::string body;
    Instant at;
};

struct TrayRecord {
    std::string id;
    TrayIconAttributes attributes;
    // How often the tray opened the icon's menu (a right click, or a left click when the
    // menu shows on left clicks).
    int menu_openings = 0;
};

struct AutostartRecord {
    bool enabled = false;
    std::vector<std::string> extra_args;
};

class World {
public:
    // The start of virtual time, and the wall-clock time (since the Unix epoch) it maps to.
    static constexpr Instant START{1'000'000'000'000};
    static constexpr Duration WALL_AT_START = std::chrono::seconds(1'767'225'600);  // 2026-01-01 UTC
    // The virtual time a script evaluation takes before its answer arrives.
    static constexpr Duration SCRIPT_TIME = std::chrono::milliseconds(10);

    World();
    // Ends the UI loop (if it runs), ends the threads still sleeping (their sleeps throw
    // ClockEnded) and puts the real clock back.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- virtual time ----
    [[nodiscard]] Instant now() const;
    // Lets time run up to `t` (or `now() + d`) and returns once it is there and the world is
    // at rest: every counted thread asleep past `t` or ended, the UI loop idle.
    void run_until(Instant t);
    void run_for(Duration d);
    // A wait of the driver that lasts longer than this in real time fails the test (abort
    // with a description of the scheduler), instead of hanging.
    void set_watchdog(std::chrono::milliseconds limit);

    // ---- before the application is built ----
    void set_arguments(std::vector<std::string> args);
    // initialise() fails with this text.
    void fail_initialise(std::string text);
    // A running instance is found: a build that asks for a single instance hands over.
    void set_running_instance(bool running);
    [[nodiscard]] std::vector<std::vector<std::string>> handed_over_arguments() const;

    // ---- the UI loop ----
    // Starts the UI thread running run_application_loop(app) and returns once the world is
    // at rest at the current instant (the windows are created and setup has run).
    void start(App& app);
    // Asks the loop to end (exit code `code` unless one was asked for), waits for the UI
    // thread and gives the loop's result.
    std::optional<int> stop(int code = 0);
    // The loop's result once it has ended.
    [[nodiscard]] std::optional<int> exit_code() const;
    // Runs `fn` on the UI thread and waits for it; throws std::logic_error when the loop is
    // not running.
    void run_on_ui(std::function<void()> fn);

    // ---- pages ----
    void set_page_model(PageModel model);
    void set_ready_messages(ReadyMessages messages);
    void set_script_evaluator(ScriptEvaluator evaluator);
    // The document in `label` stops answering (its scripts hang) until it is replaced.
    void freeze_page(const std::string& label);
    // A page's call through the bridge from a frame of `frame_origin`, handed to the platform
    // on the UI thread; waits for the reply (time may run while the world rests meanwhile,
    // for at most `max_wait`).
    CommandReply page_call(const std::string& label, const std::string& frame_origin,
                           const std::string& command, const Json& args,
                           Duration max_wait = std::chrono::minutes(10));
    CommandReply page_call_bytes(const std::string& label, const std::string& frame_origin,
                                 const std::string& command, std::vector<std::uint8_t> bytes,
                                 Duration max_wait = std::chrono::minutes(10));
    // The same with the body exactly as a page's request carries it (JSON text or bytes,
    // which need not be valid).
    CommandReply page_request(const std::string& label, const std::string& frame_origin,
                              const std::string& command, PageCallBody body,
                              Duration max_wait = std::chrono::minutes(10));
    [[nodiscard]] std::vector<ScriptEvaluationRecord> evaluations() const;
    [[nodiscard]] std::vector<PageCallRecord> page_calls() const;

    // ---- windows ----
    [[nodiscard]] std::vector<SimWindow> windows() const;
    [[nodiscard]] std::optional<SimWindow> window(const std::string& label) const;
    // Every window operation (show, restore, focus, hide, visibility) on `label` fails.
    void fail_window_ops(const std::string& label, bool fail);
    // navigate() on `label` fails.
    void fail_navigation(const std::string& label, bool fail);
    // The user minimises the window (on the UI thread).
    void minimize(const std::string& label);
    // The user asks to close the window: the platform gets a close request on the UI
    // thread; unless it is cancelled the window is destroyed. True when it was destroyed.
    bool request_close(const std::string& label);

    // ---- tray ----
    [[nodiscard]] std::vector<TrayRecord> trays() const;
    void fail_tray(bool fail);
    // An event of the tray icon `tray_id` (empty: the only tray icon).
    void click_tray(TrayIconEvent event, const std::string& tray_id = {});
    // The user picks an item of the tray menu; false, and nothing delivered, when the menu
    // has no such enabled item.
    bool choose_menu_item(const std::string& item_id, const std::string& tray_id = {});
    // Delivers a menu event whatever the menu holds.
    void send_menu_event(const std::string& item_id, const std::string& tray_id = {});

    // ---- the rest of the system ----
    // A later start of the program hands over its arguments and working directory.
    void second_start(std::vector<std::string> args, std::string cwd);
    [[nodiscard]] std::vector<NotificationRecord> notifications() const;
    void fail_notifications(bool fail);
    [[nodiscard]] std::vector<std::string> opened_urls() const;
    // Paths shown in the file manager (reveal_item_in_dir).
    [[nodiscard]] std::vector<std::string> revealed_items() const;
    // Both of the above fail.
    void fail_opener(bool fail);
    [[nodiscard]] AutostartRecord autostart() const;
    void fail_autostart(bool fail);

private:
    void ui_call(const char* what, std::function<void()> fn);
    std::string resolve_tray(const std::string& tray_id) const;

    std::shared_ptr<detail::WorldState> state_;
    Clock* previous_clock_ = nullptr;
};

}  // namespace platform::sim
