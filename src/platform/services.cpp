// The ready-made plug-ins: single instance, notifications, the URL opener and start with
// the operating system. Each registers its service as shared state while the
// application is built and answers its page commands.
#include "platform/services.h"

#include <string>
#include <utility>

#include "assets/textos.h"
#include "platform/app_core.h"
#include "platform/glob_pattern.h"

namespace platform {
namespace {

// Binds the request's command and arguments, so each reading needs only the key.
Result<std::string> text_argument(const PluginCommand& request, std::string_view key) {
    return read_text_argument(request.command, key, *request.arguments);
}

// Whether the opener's scope lets a page open `url`: an allow entry matches it and no
// deny entry does.
bool opener_scope_allows(const CommandScope* scope, std::string_view url) {
    // Without a scope, every address is refused.
    if (scope == nullptr) {
        return false;
    }
    // An entry whose url field is missing, is not a string or does not compile as a glob matches
    // nothing. Such an entry neither blocks as a deny nor grants as an allow.
    auto matches = [url](const Json& entry) {
        // Scope entries are shell-style globs over the whole address.
        const Json* pattern = get_json_object_field(entry, "url");
        if (pattern == nullptr || !pattern->is_string()) {
            return false;
        }
        auto glob = compile_glob_pattern(pattern->get<std::string>());
        return glob.ok() && glob_matches(*glob, url);
    };
    // Deny entries are checked first, so an address matched by both a deny and an allow entry is
    // refused.
    for (const auto& deny : scope->denied) {
        if (matches(deny)) {
            return false;
        }
    }
    for (const auto& allow : scope->allowed) {
        if (matches(allow)) {
            return true;
        }
    }
    // No matching allow entry means refusal, so an empty allowed list refuses every address.
    return false;
}

}  // namespace

// ---- single instance ----

Plugin prepare_single_instance_plugin(SecondInstanceCallback callback) {
    Plugin plugin;
    plugin.name = "single-instance";
    // The callback moves into the initialise closure and reaches the core only when the
    // application is built.
    plugin.initialise = [cb = std::move(callback)](AppCore& core) -> Result<void> {
        core.set_second_instance_callback(cb);
        return success();
    };
    return plugin;
}

// ---- notifications ----

Notification prepare_notification(const std::shared_ptr<NotificationService>& service) {
    // The service is attached here, and the title and body start empty.
    return Notification{service, {}, {}};
}

Result<void> show_notification(const Notification& notification) {
    // A missing service fails before any length is checked.
    if (!notification.service) {
        return Error{"no notification service"};
    }
    // The title is checked before the body, and the error names the text that is too long. For
    // example, a 70000-byte title gives "the notification's title is too long: 70000 bytes, at
    // most 65536".
    for (const auto& [what, text] :
         {std::pair{"title", &notification.title}, std::pair{"body", &notification.body}}) {
        if (text->size() > MAX_NOTIFICATION_TEXT_BYTES) {
            return Error{std::string("the notification's ") + what +
                         " is too long: " + std::to_string(text->size()) + " bytes, at most " +
                         std::to_string(MAX_NOTIFICATION_TEXT_BYTES)};
        }
    }
    return notification.service->core().backend().show_notification(notification.title, notification.body);
}

Plugin prepare_notification_plugin() {
    Plugin plugin;
    plugin.name = "notification";
    plugin.initialise = [](AppCore& core) -> Result<void> {
        // The service is registered under its type, and the notify and show commands find it again
        // through look_up_shared_state.
        core.add_shared_state(typeid(NotificationService), std::make_shared<NotificationService>(core));
        return success();
    };
    plugin.on_command = [](const PluginCommand& request) -> std::optional<Result<Json>> {
        const std::string& c = request.command;
        // The permission commands answer from fixed values without asking the backend.
        if (c == "is_permission_granted") {
            return Result<Json>(Json(true));
        }
        if (c == "request_permission" || c == "permission_state" || c == "check_permissions") {
            return Result<Json>(Json("granted"));
        }
        if (c == "notify" || c == "show") {
            // An options argument is required. A missing or non-string title or body becomes an
            // empty string. When the lookup yields no service, show_notification's null check
            // turns that into an error.
            auto options = find_command_argument(c, "options", *request.arguments);
            if (!options) {
                return Result<Json>(options.error());
            }
            const Json* title = get_json_object_field(**options, "title");
            const Json* body = get_json_object_field(**options, "body");
            auto service = look_up_shared_state<NotificationService>(request.webview->app());
            Notification n = prepare_notification(service);
            n.title = title != nullptr && title->is_string() ? title->get<std::string>() : "";
            n.body = body != nullptr && body->is_string() ? body->get<std::string>() : "";
            if (auto r = show_notification(n); !r) {
                return Result<Json>(r.error());
            }
            return Result<Json>(Json(nullptr));
        }
        return std::nullopt;
    };
    return plugin;
}

// ---- the URL opener ----

Result<void> open_with_system_handler(OpenerService& opener, const Url& url) {
    return opener.core().backend().open_with_system_handler(serialize_url(url));
}

Plugin prepare_opener_plugin() {
    Plugin plugin;
    plugin.name = "opener";
    // The link-handling script is injected into every frame, not only top-level documents.
    plugin.init_script = std::string(assets::OPENER_LINKS_SCRIPT);
    plugin.init_script_kind = InitScriptKind::all_frames;
    plugin.initialise = [](AppCore& core) -> Result<void> {
        core.add_shared_state(typeid(OpenerService), std::make_shared<OpenerService>(core));
        return success();
    };
    plugin.on_command = [](const PluginCommand& request) -> std::optional<Result<Json>> {
        AppCore& core = request.webview->app().core();
        if (request.command == "open_url") {
            auto text = text_argument(request, "url");
            if (!text) {
                return Result<Json>(text.error());
            }
            // The scope is matched against the address as the parser reads it, and that
            // same serialisation is what the handler gets: a text the parser refuses is
            // refused, and no text the page wrote reaches the handler unread.
            auto url = parse_url(*text);
            // href stays empty when parsing fails, but the refusal below tests !url first, so the
            // empty text is never matched against the scope.
            const std::string href = url ? serialize_url(*url) : std::string();
            if (!url || !opener_scope_allows(request.scope, href)) {
                // The refusal quotes the page's text as written, since an unparsed text has no
                // serialisation.
                return Result<Json>(Error{"Not allowed to open url " + *text});
            }
            // Another application (mail, telephone, ...) is launched as a navigation to it
            // would be: for the user's gesture, else once for the page.
            const bool web = url->scheme == "http" || url->scheme == "https";
            // A scheme other than http or https needs take_page_launch to succeed for the calling
            // webview; otherwise the open is refused with an error naming the serialised address.
            if (!web && !core.backend().take_page_launch(request.webview->label())) {
                return Result<Json>(
                    Error{"Not allowed to open url " + href + " without a gesture of the user"});
            }
            if (auto r = core.backend().open_with_system_handler(href); !r) {
                return Result<Json>(r.error());
            }
            return Result<Json>(Json(nullptr));
        }
        if (request.command == "reveal_item_in_dir") {
            auto path = text_argument(request, "path");
            if (!path) {
                return Result<Json>(path.error());
            }
            // The path goes to the backend exactly as the argument was read.
            if (auto r = core.backend().reveal_item_in_dir(*path); !r) {
                return Result<Json>(r.error());
            }
            return Result<Json>(Json(nullptr));
        }
        return std::nullopt;
    };
    return plugin;
}

// ---- start with the operating system ----

Result<void> enable_autostart(AutostartService& service) {
    // Enabling and disabling both hand the service's stored extra arguments to the backend.
    return service.core().backend().set_autostart(true, service.extra_args());
}
Result<void> disable_autostart(AutostartService& service) {
    return service.core().backend().set_autostart(false, service.extra_args());
}
// The state is read from the backend on each call, not cached in the service.
Result<bool> is_autostart_enabled(AutostartService& service) {
    return service.core().backend().autostart_enabled();
}

Plugin prepare_autostart_plugin(int launcher_kind, std::vector<std::string> extra_args) {
    Plugin plugin;
    plugin.name = "autostart";
    // The launcher kind and arguments are captured when the plugin is prepared and moved into the
    // service when the application is built.
    plugin.initialise = [launcher_kind, args = std::move(extra_args)](AppCore& core) -> Result<void> {
        core.add_shared_state(typeid(AutostartService),
                              std::make_shared<AutostartService>(core, launcher_kind, args));
        return success();
    };
    plugin.on_command = [](const PluginCommand& request) -> std::optional<Result<Json>> {
        // The service is looked up on every command, so a missing service fails even an
        // unrecognised command, which would otherwise get nothing.
        auto service = look_up_shared_state<AutostartService>(request.webview->app());
        if (!service) {
            return Result<Json>(Error{"the autostart service is missing"});
        }
        if (request.command == "enable" || request.command == "disable") {
            auto r = request.command == "enable" ? enable_autostart(*service) : disable_autostart(*service);
            return r ? Result<Json>(Json(nullptr)) : Result<Json>(r.error());
        }
        if (request.command == "is_enabled") {
            auto r = is_autostart_enabled(*service);
            // The backend's boolean is answered as a JSON true or false.
            return r ? Result<Json>(Json(*r)) : Result<Json>(r.error());
        }
        return std::nullopt;
    };
    return plugin;
}

}  // namespace platform
