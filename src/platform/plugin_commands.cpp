/*
 * Answers page commands of the built-in groups app, event, window, webview and path.
 * answer_platform_command picks a handler by group, and each handler compares the command name. A
 * handler returns an engaged answer, either a value or an error, when it knows the command, and
 * returns nothing otherwise so the caller can look elsewhere. Handlers read their inputs from the
 * request's JSON arguments and reach configuration, events, windows and the backend through
 * AppCore. The window and webview handlers target the calling page's window unless a label
 * argument names another.
 */
#include "platform/plugin_commands.h"

#include <filesystem>

namespace platform {
namespace {

using Answer = std::optional<Result<Json>>;

// Both helpers wrap their result in an engaged optional, meaning the command was recognised
// whether it succeeded or failed; only std::nullopt means not handled.
Answer value(Json v) { return Result<Json>(std::move(v)); }
Answer failure(std::string text) { return Result<Json>(Error{std::move(text)}); }

// Returns null when the arguments are not JSON or the field is absent, and each caller then picks
// a default or an error.
const Json* optional_argument(const PluginCommand& request, std::string_view key) {
    const auto* json = std::get_if<Json>(request.arguments);
    return json == nullptr ? nullptr : get_json_object_field(*json, key);
}

// Answers from the loaded configuration or with fixed values; register_listener and
// remove_listener are accepted and answered with null without recording anything.
Answer app_command(AppCore& core, const PluginCommand& request) {
    const auto& config = core.context().config;
    const std::string& c = request.command;
    if (c == "name") return value(config.product_name);
    if (c == "version") return value(config.version);
    if (c == "identifier") return value(config.identifier);
    if (c == "toolkit_version") return value(std::string(PLATFORM_VERSION));
    if (c == "bundle_type") return value(nullptr);
    if (c == "supports_multiple_windows") return value(true);
    if (c == "register_listener" || c == "remove_listener") return value(nullptr);
    return std::nullopt;
}

Answer event_command(AppCore& core, const PageCall& call, const PluginCommand& request) {
    const std::string& c = request.command;
    // Every command except unlisten needs a text event argument, so an unrecognised command
    // without one gets that error instead of nothing. The dereferences of name below happen only
    // on paths where this check has passed.
    auto name = read_text_argument(c, "event", *request.arguments);
    if (c != "unlisten" && !name) {
        return failure(name.error().text);
    }
    if (c == "listen") {
        const Json* handler = optional_argument(request, "handler");
        // The handler must be an unsigned integer in JSON, so 3 passes while -1, 3.5 and "3" are
        // refused.
        if (handler == nullptr || !handler->is_number_unsigned()) {
            return failure("command listen expects a numeric handler");
        }
        if (auto valid = validate_event_name(*name); !valid) {
            return failure(valid.error().text);
        }
        // The listener is tied to the caller's window, and the answer is whatever listen_from_page
        // returns.
        return value(core.listen_from_page(*name, call.window_label, handler->get<std::uint64_t>()));
    }
    if (c == "unlisten") {
        const Json* id = optional_argument(request, "eventId");
        if (id == nullptr || !id->is_number_unsigned()) {
            return failure("command unlisten expects a numeric eventId");
        }
        // The answer is null whatever unlisten does with the id.
        core.unlisten(id->get<EventListenerId>());
        return value(nullptr);
    }
    // emit and emit_to take the same path here. A missing payload is emitted as the JSON text
    // null, and any other payload as its serialised text.
    if (c == "emit" || c == "emit_to") {
        if (auto valid = validate_event_name(*name); !valid) {
            return failure(valid.error().text);
        }
        const Json* payload = optional_argument(request, "payload");
        core.emit(*name, payload == nullptr ? "null" : json_to_text(*payload));
        return value(nullptr);
    }
    return std::nullopt;
}

// A string label argument wins. A missing or non-string label falls back to the calling page's
// window, so {"label": 5} targets the caller.
std::string target_window(const PageCall& call, const PluginCommand& request) {
    const Json* label = optional_argument(request, "label");
    return label != nullptr && label->is_string() ? label->get<std::string>() : call.window_label;
}

Answer window_command(AppCore& core, const PageCall& call, const PluginCommand& request) {
    const std::string& c = request.command;
    // This command is handled before the label is resolved, so it needs no window argument.
    if (c == "get_all_windows") {
        return value(core.window_labels());
    }
    std::string label = target_window(call, request);
    // The existence check comes first, so an unknown window answers "window not found" even for an
    // unrecognised command.
    if (!core.window_exists(label)) {
        return failure("window not found");
    }
    if (c == "is_visible") {
        auto visible = core.backend().is_window_visible(label);
        return visible ? value(*visible) : failure(visible.error().text);
    }
    if (c == "title") {
        // The title comes from the static configuration, not from the live window, so a window
        // that exists but has no configuration entry answers "window not found".
        for (const auto& w : core.context().config.windows) {
            if (w.label == label) {
                return value(w.title);
            }
        }
        return failure("window not found");
    }
    if (c == "activity_name" || c == "scene_identifier") {
        return failure("command " + c + " is only available on mobile platforms");
    }
    // Any other command must name a backend query. An unknown name fails here, so this handler
    // never answers nothing.
    auto query = window_query_named(c);
    if (!query) {
        return failure("the window cannot tell " + c);
    }
    auto answer = core.backend().window_query(label, *query);
    return answer ? value(std::move(*answer)) : failure(answer.error().text);
}

Answer webview_command(AppCore& core, const PageCall& call, const PluginCommand& request) {
    const std::string& c = request.command;
    // Each window is reported as one webview, with label and windowLabel both set to that window's
    // label.
    if (c == "get_all_webviews") {
        Json list = Json::array();
        for (const auto& label : core.window_labels()) {
            list.push_back({{"label", label}, {"windowLabel", label}});
        }
        return value(std::move(list));
    }
    std::string label = target_window(call, request);
    // No existence check is made here, so an unknown label is left to the backend query to refuse.
    // Any other command reaching this point gets nothing.
    if (c == "webview_position" || c == "webview_size") {
        auto answer = core.backend().window_query(
            label, c == "webview_size" ? WindowQuery::inner_size : WindowQuery::inner_position);
        return answer ? value(std::move(*answer)) : failure(answer.error().text);
    }
    return std::nullopt;
}

Answer path_command(const PluginCommand& request) {
    namespace fs = std::filesystem;
    const std::string& c = request.command;
    auto path_arg = [&](std::string_view key) { return read_text_argument(c, key, *request.arguments); };
    // These five commands read one text path argument and work only on that text, with no
    // file-system access.
    if (c == "basename" || c == "dirname" || c == "extname" || c == "is_absolute" || c == "normalize") {
        auto p = path_arg("path");
        if (!p) {
            return failure(p.error().text);
        }
        fs::path path(*p);
        if (c == "basename") return value(path.filename().string());
        if (c == "dirname") return value(path.parent_path().string());
        // std::filesystem keeps the dot, so "a/b.txt" gives ".txt" and the answer "txt". Both
        // "a/b" and ".bashrc" have an empty extension and fail.
        if (c == "extname") {
            auto ext = path.extension().string();
            return ext.empty() ? failure("Couldn't get the extension of the file") : value(ext.substr(1));
        }
        if (c == "is_absolute") return value(path.is_absolute());
        // Only normalize reaches this line; for example, "a/./b/../c" becomes "a/c".
        return value(path.lexically_normal().string());
    }
    if (c == "join" || c == "resolve") {
        const Json* parts = optional_argument(request, "paths");
        if (parts == nullptr || !parts->is_array()) {
            return failure(invalid_type_error(parts == nullptr ? Json() : *parts, "a sequence"));
        }
        // resolve starts from the process's working directory and join starts from an empty path.
        // An empty paths array therefore answers "" for join and the working directory for
        // resolve.
        fs::path joined = c == "resolve" ? fs::current_path() : fs::path();
        for (const auto& part : *parts) {
            if (!part.is_string()) {
                return failure(invalid_type_error(part, "a string"));
            }
            // An absolute part replaces everything before it, so on POSIX, joining ["a", "/b",
            // "c"] gives "/b/c".
            joined /= part.get<std::string>();
        }
        return value(joined.lexically_normal().string());
    }
    // This command is always refused, and no directory lookup is made.
    if (c == "resolve_directory") {
        return failure("the requested directory is not known on this platform");
    }
    return std::nullopt;
}

}  // namespace

std::optional<Result<Json>> answer_platform_command(AppCore& core, const PageCall& call, std::string_view group,
                                                    const PluginCommand& request) {
    // An unknown group answers nothing, just as an unknown command inside a known group does.
    if (group == "app") return app_command(core, request);
    if (group == "event") return event_command(core, call, request);
    if (group == "window") return window_command(core, call, request);
    if (group == "webview") return webview_command(core, call, request);
    if (group == "path") return path_command(request);
    return std::nullopt;
}

}  // namespace platform
