// One window of the application: a GtkWindow holding one WebKitWebView, under one label
// for both. It reports close requests, focus, moves and resizes, navigations and page
// loads to the platform core. UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_core.h"
#include "platform/gtk/fence_filters.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/json.h"
#include "platform/result.h"

namespace platform::gtk {

class WebWindow {
public:
    struct Setup {
        AppCore* core = nullptr;
        GtkApplication* application = nullptr;
        WebKitWebContext* web_context = nullptr;
        // The navigation fences, compiled; every main-frame load is held against them.
        const FenceFilters* fences = nullptr;
        // Injected into every document at its start, in order.
        std::vector<InjectedScript> scripts;
        std::optional<Image> icon;
        // Called once the window has been destroyed (by the user closing it); the owner
        // may delete the WebWindow afterwards, but not from inside this call.
        std::function<void(const std::string& label)> on_destroyed;
    };

    // Builds the window and starts loading `start_url`; shows it when the configuration
    // says it is visible.
    static Result<std::unique_ptr<WebWindow>> create(Setup setup, const WindowOptions& config,
                                                     const Url& start_url);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    [[nodiscard]] const std::string& label() const { return config_.label; }
    [[nodiscard]] WebKitWebView* web_view() const { return web_view_.get(); }
    [[nodiscard]] bool destroyed() const { return destroyed_; }

    void show();
    void restore();
    void focus();
    void hide();
    // Mapped or about to be: a minimised window still counts as visible.
    [[nodiscard]] bool visible() const;

    // Loads `url`; the navigation passes the navigation hooks like any other.
    void navigate(const Url& url);
    // Runs `script` in the main frame; `on_result` gets the value as JSON text ("null"
    // for undefined, a value without a JSON form, or a thrown exception), once, unless
    // the window goes away first.
    void evaluate(const std::string& script, std::function<void(std::string json)> on_result);
    Result<Json> query(WindowQuery what) const;
    // Whether a page command may launch another application now: for a click or key press
    // of the last few seconds that has launched nothing, or else once for each document.
    // Taken if so.
    bool take_page_launch();

private:
    WebWindow(Setup setup, WindowOptions config);
    void connect_signals();
    void load(const Url& url);

    // Navigation hooks: see the .cpp for where each navigation is decided.
    bool decide_navigation(WebKitPolicyDecision* decision, bool new_window);
    // A navigation the engine says the user's gesture made, whose input launched nothing.
    bool take_gesture(WebKitNavigationAction* action);
    // Takes the last click or key press for a launch, unless it made one already.
    bool take_unused_input();
    bool pass_hooks(const Url& target);
    // What the main frame's load signals say, in the order the engine gives them.
    enum class FrameEvent {
        started,
        main_resource,
        redirected,
        committed,
        held_back,    // the fence held the load back
        unreachable,  // the server could not be reached or spoken to
        failed,       // any other failure: superseded, interrupted, refused by the engine
        finished
    };
    void advance(FrameEvent event, const char* uri);
    void ask_hooks_or_stop(const char* uri);
    void report_load(PageLoad::Event event, const std::string& uri);
    bool on_delete();
    void on_destroy();
    void on_configure(const GdkEventConfigure* event);
    void report(WindowEvent::Kind kind);

    static gboolean on_decide_policy_signal(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                            gpointer self);
    static void on_load_changed_signal(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_resource_load_started_signal(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*,
                                                gpointer self);
    static gboolean on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
    static gboolean on_user_input_signal(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_delete_signal(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy_signal(GtkWidget*, gpointer self);
    static gboolean on_focus_in_signal(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out_signal(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure_signal(GtkWidget*, GdkEventConfigure*, gpointer self);
    struct PendingEvaluation {
        WebWindow* window;  // alive until the cancellable is cancelled
        std::uint64_t id;
        std::function<void(std::string)> on_result;
    };
    static void on_evaluated(GObject* source, GAsyncResult* result, gpointer data);
    // Whether a script evaluation has gone unanswered for so long that the page's main
    // thread must be stuck.
    [[nodiscard]] bool page_stuck() const;

    Setup setup_;
    WindowOptions config_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<WebKitWebView> web_view_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GCancellable> cancellable_;
    std::vector<SignalConnection> signals_;
    bool destroyed_ = false;

    // Main-frame navigations known as such (the loads this program asked for) that have
    // not reached their navigation decision yet.
    std::deque<std::string> program_loads_;
    // Main-frame navigations whose hooks answered "allow" at their decision, until they start.
    std::deque<std::string> allowed_;

    // The main frame's load. Moved on by `advance` only.
    enum class LoadPhase {
        idle,     // nothing loading
        started,  // a load started; its address is known when its main resource starts
        loading,  // the load of `load_.address` runs and was reported as started
        stopped,  // the hooks refused it or the fence held it back: its end is not reported
    };
    struct LoadState {
        LoadPhase phase = LoadPhase::idle;
        std::string address;          // the address the hooks last answered for in this load
        std::string redirect_target;  // the last server redirect decided in this load
    };
    LoadState load_;
    // The page the main frame last committed is a web (http or https) page.
    bool web_page_shown_ = false;
    // Clicks and key presses that reached the web view, and the one whose gesture last
    // launched another application: each gesture launches at most one.
    std::uint64_t user_inputs_ = 0;
    std::uint64_t input_that_launched_ = 0;
    gint64 last_input_us_ = 0;  // monotonic
    // The documents the main frame committed, and the one that launched without a gesture.
    std::uint64_t documents_ = 0;
    std::uint64_t document_that_launched_ = 0;
    int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
    // When each unanswered script evaluation was started (monotonic microseconds), by id.
    std::map<std::uint64_t, gint64> unanswered_;
    std::uint64_t next_evaluation_ = 1;
};

}  // namespace platform::gtk
