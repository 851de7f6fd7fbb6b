#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_bridge_request.h"
#include "platform/gtk/load_failure.h"
#include "platform/gtk/opener.h"

namespace platform::gtk {
namespace {

using UserScriptPtr = GPtr<WebKitUserScript, webkit_user_script_unref>;

// How many addresses the navigation bookkeeping keeps; older ones are dropped.
constexpr std::size_t KEPT_ADDRESSES = 8;

void remember(std::deque<std::string>& list, std::string uri) {
    list.push_back(std::move(uri));
    while (list.size() > KEPT_ADDRESSES) {
        list.pop_front();
    }
}

// Takes `uri` (and whatever was queued before it) out of `list`; whether it was there.
bool take(std::deque<std::string>& list, const std::string& uri) {
    auto it = std::find(list.begin(), list.end(), uri);
    if (it == list.end()) {
        return false;
    }
    list.erase(list.begin(), it + 1);
    return true;
}

// Schemes whose addresses a frame can show. A navigation to any other scheme (mailto:,
// tel:, another application's) can only mean leaving the page.
bool is_document_scheme(std::string_view scheme) {
    for (std::string_view s :
         {"http", "https", "data", "about", "blob", "file", "javascript", BRIDGE_SCHEME}) {
        if (scheme == s) {
            return true;
        }
    }
    return false;
}

Result<Url> parse_engine_uri(const char* uri) {
    if (uri == nullptr) {
        return Error{"no address"};
    }
    return parse_url(uri);
}

int to_pixels(double logical) {
    return static_cast<int>(std::lround(logical));
}

Json size_json(int width, int height) {
    return Json{{"width", width}, {"height", height}};
}
Json position_json(int x, int y) {
    return Json{{"x", x}, {"y", y}};
}

Json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model != nullptr ? Json(model) : Json(nullptr)},
                {"size", size_json(area.width * scale, area.height * scale)},
                {"position", position_json(area.x * scale, area.y * scale)},
                {"scaleFactor", static_cast<double>(scale)}};
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display that names no primary monitor (a bare X server) has its first one.
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

// Turns off the engine's feature of that identifier, if it has one.
void disable_feature(WebKitSettings* settings, std::string_view identifier) {
    GPtr<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        if (identifier == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
}

GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() < std::size_t{image.width} * image.height * 4) {
        return nullptr;
    }
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width) * 4));
}

}  // namespace

WebWindow::WebWindow(Setup setup, WindowOptions config)
    : setup_(std::move(setup)), config_(std::move(config)) {}

Result<std::unique_ptr<WebWindow>> WebWindow::create(Setup setup, const WindowOptions& config,
                                                     const Url& start_url) {
    if (setup.core == nullptr || setup.web_context == nullptr) {
        return Error{"the window " + config.label + " has no application to belong to"};
    }
    std::unique_ptr<WebWindow> self(new WebWindow(std::move(setup), config));

    self->content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& script : self->setup_.scripts) {
        const auto frames = script.kind == InitScriptKind::all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                                      : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        UserScriptPtr user_script(webkit_user_script_new(
            script.source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(self->content_.get(), user_script.get());
    }
    self->web_view_ = GObjectPtr<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->setup_.web_context,
                                     "user-content-manager", self->content_.get(), nullptr)));
    self->cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    if (self->setup_.fences != nullptr) {
        self->setup_.fences->add_to(self->content_.get());
    }
    // A page restored from the back/forward cache would come back without a load: no
    // navigation decision, no fence, no load report. History navigations load again.
    WebKitSettings* settings = webkit_web_view_get_settings(self->web_view_.get());
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // The engine connects to a link's server as soon as a click on it is decided, before
    // the fence holds the load back: a refused address would still get a connection.
    disable_feature(settings, "LinkPreconnect");

    // GTK keeps the toplevel's own reference until it is destroyed; this is ours.
    self->window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* window = self->window_.get();
    if (self->setup_.application != nullptr) {
        gtk_window_set_application(window, self->setup_.application);
    }
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, to_pixels(config.width), to_pixels(config.height));
    gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, config.decorated ? TRUE : FALSE);
    gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
    if (config.centered) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    if (self->setup_.icon) {
        if (auto pixbuf = pixbuf_of(*self->setup_.icon)) {
            gtk_window_set_icon(window, pixbuf.get());
        }
    }
    GtkWidget* view = GTK_WIDGET(self->web_view_.get());
    // The minimum inner size: the window cannot be made smaller than its only child.
    if (config.min_width || config.min_height) {
        gtk_widget_set_size_request(view, config.min_width ? to_pixels(*config.min_width) : -1,
                                    config.min_height ? to_pixels(*config.min_height) : -1);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    // The window exists on the display from the start, unmapped while hidden.
    gtk_widget_realize(GTK_WIDGET(window));

    self->connect_signals();
    self->load(start_url);
    if (config.visible) {
        self->show();
    }
    return self;
}

WebWindow::~WebWindow() {
    // Our handlers must not run while the window goes.
    signals_.clear();
    g_cancellable_cancel(cancellable_.get());
    if (!destroyed_) {
        destroyed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

void WebWindow::connect_signals() {
    auto connect = [this](gpointer instance, const char* name, GCallback callback) {
        signals_.emplace_back(instance, g_signal_connect(instance, name, callback, this));
    };
    connect(web_view_.get(), "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy_signal));
    connect(web_view_.get(), "resource-load-started",
            G_CALLBACK(&WebWindow::on_resource_load_started_signal));
    connect(web_view_.get(), "load-changed", G_CALLBACK(&WebWindow::on_load_changed_signal));
    connect(web_view_.get(), "load-failed", G_CALLBACK(&WebWindow::on_load_failed_signal));
    connect(web_view_.get(), "button-press-event", G_CALLBACK(&WebWindow::on_user_input_signal));
    connect(web_view_.get(), "key-press-event", G_CALLBACK(&WebWindow::on_user_input_signal));
    connect(window_.get(), "delete-event", G_CALLBACK(&WebWindow::on_delete_signal));
    connect(window_.get(), "destroy", G_CALLBACK(&WebWindow::on_destroy_signal));
    connect(window_.get(), "focus-in-event", G_CALLBACK(&WebWindow::on_focus_in_signal));
    connect(window_.get(), "focus-out-event", G_CALLBACK(&WebWindow::on_focus_out_signal));
    connect(window_.get(), "configure-event", G_CALLBACK(&WebWindow::on_configure_signal));
}

// ---- window state ----

void WebWindow::show() {
    if (destroyed_) {
        return;
    }
    gtk_widget_show(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
}

void WebWindow::restore() {
    if (!destroyed_) {
        gtk_window_deiconify(window_.get());
    }
}

void WebWindow::focus() {
    if (!destroyed_) {
        gtk_window_present_with_time(window_.get(), gtk_get_current_event_time());
    }
}

void WebWindow::hide() {
    if (!destroyed_) {
        gtk_widget_hide(GTK_WIDGET(window_.get()));
    }
}

bool WebWindow::visible() const {
    return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

// ---- navigation ----
//
// WebKit's navigation decision does not say which frame navigates, yet the hooks are
// for the main frame only: a foreign iframe inside a page must load, not be sent away.
// So a fence comes first: the content filters made of the plug-ins' navigation fences
// hold back, in the web process and before any request, every main-frame load (first
// hop or redirect) of an address the hooks could never allow. Behind it, each
// main-frame navigation meets the hooks at the first point where it is known to be one:
//  - at its decision, when it can be nothing else: a new window's navigation, a load
//    this program asked for, a link aimed at the top frame, or an address that no frame
//    can show (mailto:, tel:, another application's scheme); those refused are ignored
//    there, and the page's own requests go on. The decision does not say which frame
//    asked, so an address of another application is only launched for a gesture of the
//    user (a click or a key press), once per gesture: a frame of any origin can ask for
//    one as often as it likes, and the page's own asking cannot be told from it;
//  - when the fence holds it back (the load fails as blocked, naming the address);
//  - otherwise when the main frame starts loading its main resource, and again for
//    each server redirect; a refusal then stops the load.
// The web view stays on its page either way, and a failed load never puts the engine's
// own error page in its place.

// A page whose scripts loop forever never lets a new navigation start: the engine waits
// for the page's main thread, which does not come back. A script evaluation left
// unanswered this long says so.
constexpr gint64 STUCK_AFTER_US = gint64{3} * G_USEC_PER_SEC;

bool WebWindow::page_stuck() const {
    return !unanswered_.empty() &&
           g_get_monotonic_time() - std::min_element(unanswered_.begin(), unanswered_.end(),
                                                     [](auto& a, auto& b) { return a.second < b.second; })
                                        ->second >=
               STUCK_AFTER_US;
}

void WebWindow::load(const Url& url) {
    std::string uri = serialize_url(url);
    if (page_stuck()) {
        // Ending the page's web process lets the engine load the next page in a new one.
        unanswered_.clear();
        webkit_web_view_terminate_web_process(web_view_.get());
    }
    remember(program_loads_, uri);
    webkit_web_view_load_uri(web_view_.get(), uri.c_str());
}

void WebWindow::navigate(const Url& url) {
    if (!destroyed_) {
        load(url);
    }
}

bool WebWindow::pass_hooks(const Url& target) {
    return setup_.core->on_navigation(label(), target);
}

bool WebWindow::decide_navigation(WebKitPolicyDecision* decision, bool new_window) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto target = parse_engine_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    if (!target) {
        return false;  // WebKit refuses what it cannot read either
    }
    std::string uri = serialize_url(*target);
    const char* frame_name = webkit_navigation_action_get_frame_name(action);
    const bool loadable = is_document_scheme(target->scheme);
    const bool program_load = take(program_loads_, uri);
    const bool main_frame = new_window || program_load || !loadable ||
                            (frame_name != nullptr && std::string_view(frame_name) == "_top");
    if (!main_frame) {
        if (webkit_navigation_action_is_redirect(action) && load_.phase != LoadPhase::idle) {
            // The fence may hold the hop back, and its failure names only the hop before.
            load_.redirect_target = std::move(uri);
        }
        return false;  // decided when it is held back or its main-frame load starts, if it is one
    }
    if (!loadable && !program_load && !take_gesture(action)) {
        // Another application's address without a gesture of the user to launch it:
        // nothing is launched and nothing is asked, the page stays.
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (!pass_hooks(*target)) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (!loadable) {
        // Another application's address: its application opens it, the page stays.
        [[maybe_unused]] auto opened = open_uri_with_default_handler(uri);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (new_window) {
        // An allowed new window still opens nothing: this platform creates windows only
        // from its configuration.
        webkit_policy_decision_use(decision);
        return true;
    }
    remember(allowed_, std::move(uri));
    webkit_policy_decision_use(decision);
    return true;
}

// How long a click or a key press counts as the user's gesture for a page command, as a
// browser's transient activation lasts.
constexpr gint64 GESTURE_LIFETIME_US = gint64{5} * G_USEC_PER_SEC;

bool WebWindow::take_unused_input() {
    if (user_inputs_ == input_that_launched_) {
        return false;
    }
    input_that_launched_ = user_inputs_;
    return true;
}

bool WebWindow::take_page_launch() {
    if (g_get_monotonic_time() - last_input_us_ <= GESTURE_LIFETIME_US && take_unused_input()) {
        return true;
    }
    if (document_that_launched_ != documents_) {
        document_that_launched_ = documents_;
        return true;
    }
    return false;
}

bool WebWindow::take_gesture(WebKitNavigationAction* action) {
    return webkit_navigation_action_is_user_gesture(action) && take_unused_input();
}

void WebWindow::ask_hooks_or_stop(const char* raw_uri) {
    auto target = parse_engine_uri(raw_uri);
    if (!target) {
        return;
    }
    std::string uri = serialize_url(*target);
    if (uri == load_.address) {
        return;  // answered already in this load
    }
    load_.address = uri;
    if (take(allowed_, uri) || pass_hooks(*target)) {
        return;
    }
    load_.phase = LoadPhase::stopped;
    webkit_web_view_stop_loading(web_view_.get());
}

// Every move of the main frame's load, in one place.
void WebWindow::advance(FrameEvent event, const char* uri) {
    switch (event) {
        case FrameEvent::started:
            load_ = LoadState{LoadPhase::started, {}, {}};
            return;
        case FrameEvent::committed:
        case FrameEvent::main_resource:
            if (event == FrameEvent::committed) {
                ++documents_;
                auto shown = parse_engine_uri(uri);
                web_page_shown_ = shown && (shown->scheme == "http" || shown->scheme == "https");
            }
            // A committed load without a main resource of its own: a page from the history.
            if (load_.phase != LoadPhase::started) {
                return;
            }
            ask_hooks_or_stop(uri);
            if (load_.phase == LoadPhase::started && !load_.address.empty()) {
                load_.phase = LoadPhase::loading;
                report_load(PageLoad::Event::started, load_.address);
            }
            return;
        case FrameEvent::redirected:
            if (load_.phase != LoadPhase::stopped) {
                ask_hooks_or_stop(uri);
            }
            return;
        case FrameEvent::held_back:
            // The fence keeps everything of it from the network; the hooks learn of it now,
            // once, unless they already refused it. An address they allowed was not held
            // back itself: the redirect that followed it was.
            if (load_.phase != LoadPhase::stopped) {
                auto failed = parse_engine_uri(uri);
                const bool allowed_hop = failed && serialize_url(*failed) == load_.address;
                ask_hooks_or_stop(
                    allowed_hop && !load_.redirect_target.empty() ? load_.redirect_target.c_str() : uri);
            }
            load_.phase = LoadPhase::stopped;
            return;
        case FrameEvent::unreachable:
            // The engine's own page about the failure never shows. A page of the web stays
            // no longer than that: its scripts would still answer for a site that is gone,
            // so an empty page takes its place; any other page (one made here, such as the
            // offline page) stays. The failed load still finishes, and is reported so.
            if (load_.phase != LoadPhase::stopped && web_page_shown_) {
                web_page_shown_ = false;
                load(Url{parse_url("about:blank").value()});
            }
            return;
        case FrameEvent::failed:
            // Superseded by a newer navigation (which goes on), interrupted by a policy
            // decision or a download, or refused by the engine: the site is not gone, and
            // the page stays as it is.
            return;
        case FrameEvent::finished: {
            const LoadState ended = std::exchange(load_, LoadState{});
            if (ended.phase == LoadPhase::stopped) {
                return;
            }
            if (!ended.address.empty()) {
                report_load(PageLoad::Event::finished, ended.address);
            } else if (uri != nullptr) {
                report_load(PageLoad::Event::finished, uri);
            }
            return;
        }
    }
}

void WebWindow::report_load(PageLoad::Event event, const std::string& uri) {
    auto url = parse_url(uri);
    if (!url) {
        return;
    }
    setup_.core->on_page_load(label(), PageLoad{std::move(*url), event});
}

void WebWindow::evaluate(const std::string& script, std::function<void(std::string json)> on_result) {
    if (destroyed_) {
        return;
    }
    std::uint64_t id = next_evaluation_++;
    unanswered_.emplace(id, g_get_monotonic_time());
    auto* pending = new PendingEvaluation{this, id, std::move(on_result)};
    webkit_web_view_evaluate_javascript(web_view_.get(), script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, cancellable_.get(), &WebWindow::on_evaluated,
                                        pending);
}

void WebWindow::on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
    auto& on_result = pending->on_result;
    GError* raw_error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return;  // the window is gone
    }
    pending->window->unanswered_.erase(pending->id);
    std::string json = "null";
    if (value && !jsc_value_is_undefined(value.get())) {
        GCharPtr text(jsc_value_to_json(value.get(), 0));
        if (text) {
            json = text.get();
        }
    }
    on_result(std::move(json));
}

// ---- window events ----

void WebWindow::report(WindowEvent::Kind kind) {
    WindowEvent event;
    event.kind = kind;
    setup_.core->on_window_event(label(), event);
}

bool WebWindow::on_delete() {
    CloseRequest close;
    WindowEvent event;
    event.kind = WindowEvent::Kind::close_requested;
    event.close = &close;
    setup_.core->on_window_event(label(), event);
    return close.cancelled();
}

void WebWindow::on_destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    g_cancellable_cancel(cancellable_.get());
    report(WindowEvent::Kind::destroyed);
    if (setup_.on_destroyed) {
        setup_.on_destroyed(label());
    }
}

void WebWindow::on_configure(const GdkEventConfigure* event) {
    const bool moved = event->x != last_x_ || event->y != last_y_;
    const bool resized = event->width != last_width_ || event->height != last_height_;
    last_x_ = event->x;
    last_y_ = event->y;
    last_width_ = event->width;
    last_height_ = event->height;
    if (resized) {
        report(WindowEvent::Kind::resized);
    }
    if (moved) {
        report(WindowEvent::Kind::moved);
    }
}

Result<Json> WebWindow::query(WindowQuery what) const {
    if (destroyed_) {
        return Error{"the window is gone"};
    }
    GtkWindow* window = window_.get();
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* surface = gtk_widget_get_window(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    const GdkWindowState state = surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
    GdkDisplay* display = gtk_widget_get_display(widget);

    switch (what) {
        case WindowQuery::inner_size: {
            int width = 0, height = 0;
            gtk_window_get_size(window, &width, &height);
            return size_json(width * scale, height * scale);
        }
        case WindowQuery::outer_size:
        case WindowQuery::outer_position: {
            if (surface == nullptr) {
                return Error{"the window has not been shown yet"};
            }
            GdkRectangle frame;
            gdk_window_get_frame_extents(surface, &frame);
            return what == WindowQuery::outer_size ? size_json(frame.width * scale, frame.height * scale)
                                                   : position_json(frame.x * scale, frame.y * scale);
        }
        case WindowQuery::inner_position: {
            if (surface == nullptr) {
                return Error{"the window has not been shown yet"};
            }
            int x = 0, y = 0;
            gdk_window_get_origin(surface, &x, &y);
            return position_json(x * scale, y * scale);
        }
        case WindowQuery::scale_factor:
            return Json(static_cast<double>(scale));
        case WindowQuery::is_fullscreen:
            return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        case WindowQuery::is_minimized:
            return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        case WindowQuery::is_maximized:
            return Json(gtk_window_is_maximized(window) != FALSE);
        case WindowQuery::is_focused:
            return Json(gtk_window_is_active(window) != FALSE);
        case WindowQuery::is_decorated:
            return Json(gtk_window_get_decorated(window) != FALSE);
        case WindowQuery::is_resizable:
            return Json(gtk_window_get_resizable(window) != FALSE);
        case WindowQuery::is_maximizable:
            return Json(config_.maximizable);
        case WindowQuery::is_minimizable:
            return Json(config_.minimizable);
        case WindowQuery::is_closable:
            return Json(gtk_window_get_deletable(window) != FALSE);
        case WindowQuery::is_enabled:
            return Json(gtk_widget_get_sensitive(widget) != FALSE);
        case WindowQuery::is_always_on_top:
            return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
        case WindowQuery::current_monitor:
            return surface != nullptr ? monitor_json(gdk_display_get_monitor_at_window(display, surface))
                                      : monitor_json(primary_monitor(display));
        case WindowQuery::primary_monitor:
            return monitor_json(primary_monitor(display));
        case WindowQuery::available_monitors: {
            Json list = Json::array();
            for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
            }
            return list;
        }
        case WindowQuery::cursor_position: {
            GdkSeat* seat = gdk_display_get_default_seat(display);
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            if (pointer == nullptr) {
                return Error{"there is no pointer"};
            }
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            return position_json(x * scale, y * scale);
        }
        case WindowQuery::theme: {
            gboolean prefer_dark = FALSE;
            GCharPtr theme_name;
            gchar* raw_name = nullptr;
            g_object_get(gtk_settings_get_for_screen(gtk_widget_get_screen(widget)),
                         "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name,
                         nullptr);
            theme_name.reset(raw_name);
            const std::string name = theme_name ? theme_name.get() : "";
            const bool dark = prefer_dark || name.find("dark") != std::string::npos ||
                              name.find("Dark") != std::string::npos;
            return Json(dark ? "dark" : "light");
        }
    }
    return Error{"no such window query"};
}

// ---- signal trampolines ----

gboolean WebWindow::on_decide_policy_signal(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return window->decide_navigation(decision, false) ? TRUE : FALSE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            return window->decide_navigation(decision, true) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

void WebWindow::on_resource_load_started_signal(WebKitWebView* view, WebKitWebResource* resource,
                                                WebKitURIRequest* request, gpointer self) {
    if (resource == webkit_web_view_get_main_resource(view)) {
        static_cast<WebWindow*>(self)->advance(FrameEvent::main_resource,
                                               webkit_uri_request_get_uri(request));
    }
}

void WebWindow::on_load_changed_signal(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            window->advance(FrameEvent::started, uri);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            window->advance(FrameEvent::redirected, uri);
            break;
        case WEBKIT_LOAD_COMMITTED:
            window->advance(FrameEvent::committed, uri);
            break;
        case WEBKIT_LOAD_FINISHED:
            window->advance(FrameEvent::finished, uri);
            break;
    }
}

// The error of a load that a content filter blocked: the engine has no name for it.
constexpr int POLICY_ERROR_CONTENT_BLOCKED = 104;

gboolean WebWindow::on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                          gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool held_back = error != nullptr && error->domain == WEBKIT_POLICY_ERROR &&
                           error->code == POLICY_ERROR_CONTENT_BLOCKED;
    window->advance(held_back                        ? FrameEvent::held_back
                    : failed_at_network_level(error) ? FrameEvent::unreachable
                                                     : FrameEvent::failed,
                    uri);
    // Handled: the engine shows no page of its own, the web view keeps what it showed.
    return TRUE;
}

gboolean WebWindow::on_user_input_signal(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    ++window->user_inputs_;
    window->last_input_us_ = g_get_monotonic_time();
    return FALSE;  // the page gets it as ever
}

gboolean WebWindow::on_delete_signal(GtkWidget*, GdkEvent*, gpointer self) {
    return static_cast<WebWindow*>(self)->on_delete() ? TRUE : FALSE;
}

void WebWindow::on_destroy_signal(GtkWidget*, gpointer self) {
    static_cast<WebWindow*>(self)->on_destroy();
}

gboolean WebWindow::on_focus_in_signal(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebWindow*>(self)->report(WindowEvent::Kind::focused);
    return FALSE;
}

gboolean WebWindow::on_focus_out_signal(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebWindow*>(self)->report(WindowEvent::Kind::unfocused);
    return FALSE;
}

gboolean WebWindow::on_configure_signal(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    static_cast<WebWindow*>(self)->on_configure(event);
    return FALSE;
}

}  // namespace platform::gtk
