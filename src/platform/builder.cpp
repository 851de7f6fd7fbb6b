/*
 * Fills an AppBuilder, turns it into a running application and runs its loop. build_application
 * hands the builder to a shared AppCore with the linked backend. It then runs each plug-in's
 * initialise in order and after that initialises the backend. A start that hands over to an
 * existing instance ends the process right there. run_application_loop runs the backend loop until
 * it returns, then releases the core's callbacks.
 */
#include "platform/builder.h"

#include <cstdio>
#include <cstdlib>

#include "platform/app_core.h"

namespace platform {

AppBuilder create_app_builder() { return AppBuilder{}; }

void add_plugin(AppBuilder& builder, Plugin plugin) {
    // A replacement keeps the first registration's slot, so initialise order follows the order in
    // which each name first appeared.
    for (auto& existing : builder.plugins) {
        if (existing.name == plugin.name) {
            existing = std::move(plugin);
            return;
        }
    }
    builder.plugins.push_back(std::move(plugin));
}

void set_command_handler(AppBuilder& builder, CommandHandler handler) { builder.command_handler = std::move(handler); }

void set_setup_hook(AppBuilder& builder, SetupHook hook) { builder.setup_hook = std::move(hook); }

void add_window_event_handler(AppBuilder& builder, WindowEventHandler handler) {
    builder.window_event_handlers.push_back(std::move(handler));
}

Result<App> build_application(AppBuilder&& builder, AppContext context) {
    auto core = std::make_shared<AppCore>(std::move(builder), std::move(context), create_backend());
    std::optional<int> handed_over;
    // Plug-ins first register their services (the single-instance guard says whether
    // the backend must claim the instance), then the backend opens the display and
    // the run time.
    for (const auto& plugin : core->plugins()) {
        if (plugin.initialise) {
            // The first plug-in that fails stops the build: later plug-ins are not initialised and
            // the backend is never initialised.
            if (auto r = plugin.initialise(*core); !r) {
                return Error{"plugin " + plugin.name + " failed to initialise: " + r.error().text};
            }
        }
    }
    if (auto r = core->backend().initialise(*core, handed_over); !r) {
        return r.error();
    }
    // A set value means this start handed over; the process ends with that status instead of
    // returning an App.
    if (handed_over) {
        std::fflush(stdout);
        std::exit(*handed_over);
    }
    return App(std::move(core));
}

int run_application_loop(App& app) {
    int code = app.core().backend().run(app.core());
    // The core's callbacks are dropped only after the loop has returned.
    app.core().release_callbacks();
    return code;
}

void run_event_loop(App& app) {
    int code = run_application_loop(app);
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace platform
