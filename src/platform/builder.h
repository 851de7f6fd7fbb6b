// Building and running the application.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "platform/app.h"
#include "platform/app_context.h"
#include "platform/bridge.h"
#include "platform/plugin.h"
#include "platform/result.h"

namespace platform {

// The application that build_application makes and run_event_loop runs: the same
// handle that every operation on the running application takes.
using App = AppHandle;

using SetupHook = std::function<Result<void>(App&)>;
using CommandHandler = std::function<bool(CommandCall&)>;
using WindowEventHandler = std::function<void(const WebviewWindow&, WindowEvent&)>;

class AppBuilder {
public:
    struct SharedEntry {
        std::type_index type;
        std::shared_ptr<void> value;
    };
    std::vector<SharedEntry> shared_state;
    std::vector<Plugin> plugins;
    CommandHandler command_handler;
    SetupHook setup_hook;
    std::vector<WindowEventHandler> window_event_handlers;
};

AppBuilder create_app_builder();
template <class T>
void register_shared_state(AppBuilder& builder, std::shared_ptr<T> value) {
    builder.shared_state.push_back({typeid(T), std::static_pointer_cast<void>(std::move(value))});
}
// A plug-in of the same name replaces the earlier one in its place.
void add_plugin(AppBuilder& builder, Plugin plugin);
void set_command_handler(AppBuilder& builder, CommandHandler handler);
void set_setup_hook(AppBuilder& builder, SetupHook hook);
void add_window_event_handler(AppBuilder& builder, WindowEventHandler handler);

// Creates the backend and its run time, initialises the plug-ins in registration order
// and takes over the context. A later start of a program that is already running hands
// over to it here and ends the process with status 0.
Result<App> build_application(AppBuilder&& builder, AppContext context);

// Runs the UI event loop on this thread; when ready, creates the configured windows and
// calls the setup hook. Returns the exit code asked for once the loop has ended.
int run_application_loop(App& app);
// run_application_loop, then ends the process with that code.
[[noreturn]] void run_event_loop(App& app);

}  // namespace platform
