// The program's GtkApplication and, for a single-instance program, its claim on the
// application id on the session bus.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/result.h"

namespace platform::gtk {

class ApplicationInstance {
public:
    // A later start's arguments (program path first, bytes as given) and working folder.
    using SecondStartHandler = std::function<void(std::vector<std::string> args, std::string cwd)>;

    struct Claim {
        // This start's registration. After a hand-over it has to stay referenced until the
        // process ends: GApplication warns ("did not unregister from D-Bus") when a
        // registration is finalised without having run, and offers no other way out.
        std::unique_ptr<ApplicationInstance> instance;
        // Set when this start handed over to the running instance: the status it should
        // end with, right away.
        std::optional<int> handed_over;
    };

    // Registers the application. With `single_instance`, a start that finds the id owned
    // on the session bus hands `args` and the working folder over to the owner and gets
    // `handed_over`; the owner runs `on_second_start` on the UI thread for each later
    // start. Without a session bus, or when the owner cannot be reached, the start goes
    // on as an independent instance. UI thread only.
    static Result<Claim> claim(const std::string& id, bool single_instance,
                               const std::vector<std::string>& args, SecondStartHandler on_second_start);

    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    [[nodiscard]] GtkApplication* application() const { return app_.get(); }
    // True when this start owns the id on the bus (later starts reach it).
    [[nodiscard]] bool unique() const { return unique_; }

private:
    ApplicationInstance(GObjectPtr<GtkApplication> app, SecondStartHandler handler, bool unique);
    static gint on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer self);

    GObjectPtr<GtkApplication> app_;
    SecondStartHandler on_second_start_;
    bool unique_;
    SignalConnection command_line_;
};

// The D-Bus object path under which GApplication serves `id` ("com.a-b.c" -> "/com/a_b/c").
std::string application_object_path(const std::string& id);

// This process's own arguments as the kernel holds them, program path first.
std::vector<std::string> read_own_arguments();

}  // namespace platform::gtk
