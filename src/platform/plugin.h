// A plug-in: a named bundle of an initialisation script, navigation and page-load hooks,
// the services it registers while the application is built, and the page commands it
// answers ("plugin:<name>|<command>").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/navigation_fence.h"
#include "platform/result.h"

struct Escopo;

namespace platform {

enum class InitScriptKind { main_frame, all_frames };

struct PluginCommand {
    std::string command;  // the part after "|"
    const CommandArguments* arguments = nullptr;
    WebviewWindow* webview = nullptr;
    const ::Escopo* scope = nullptr;  // the plug-in's global scope, if any
};
// The value of a plug-in command, or an error text; nothing when the plug-in has no
// such command.
using PluginCommandHandler = std::function<std::optional<Result<Json>>(const PluginCommand&)>;

struct Plugin {
    std::string name;
    std::optional<std::string> init_script;
    InitScriptKind init_script_kind = InitScriptKind::main_frame;
    std::function<bool(const WebviewWindow&, const Url&)> on_navigation;
    // What `on_navigation` can ever allow a main frame to load; none: anything.
    std::optional<NavigationFence> navigation_fence;
    std::function<void(const WebviewWindow&, const PageLoad&)> on_page_load;
    // Runs while the application is built, in registration order; an error fails the
    // build. It registers the plug-in's services as shared state.
    std::function<Result<void>(AppCore&)> initialise;
    PluginCommandHandler on_command;
};

struct PluginBuilder {
    Plugin plugin;
};

PluginBuilder create_plugin_builder(std::string name);
void set_plugin_init_script(PluginBuilder& builder, std::string script,
                            InitScriptKind kind = InitScriptKind::main_frame);
// Before each navigation of a web view; false cancels it.
void set_navigation_hook(PluginBuilder& builder, std::function<bool(const WebviewWindow&, const Url&)> hook);
// The addresses the navigation hook can ever allow a main frame to load. The backend holds
// back a main-frame load of any other address before any of it is sent, and asks the hook
// about it then: the hook is still called once for it.
void set_navigation_fence(PluginBuilder& builder, NavigationFence fence);
// When a web view starts and when it finishes loading a page.
void set_page_load_hook(PluginBuilder& builder, std::function<void(const WebviewWindow&, const PageLoad&)> hook);
Plugin finish_plugin(PluginBuilder&& builder);

}  // namespace platform
