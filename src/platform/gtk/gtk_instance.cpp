/*
 * Registers the program's GtkApplication and, for a single-instance program, decides between
 * owning the application id and passing this start to the instance that already owns it. claim
 * first tries a unique registration. A primary keeps its command-line handler; a start that finds
 * another owner sends its arguments over D-Bus with hand_over and keeps its registration without a
 * handler. Any failure on that path falls back to a non-unique registration. The primary learns of
 * later starts through the command-line signal, which on_command_line forwards to the
 * SecondStartHandler.
 */
#include "platform/gtk/gtk_instance.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/gtk/session_bus.h"

namespace platform::gtk {
namespace {

// Where GApplication's remote side would serve its command line's output; our primary
// never prints to a later start, so nothing needs to be served there.
constexpr const char* COMMAND_LINE_OBJECT = "/org/gtk/Application/CommandLine";

// Sends this start's command line to the instance that owns `id`, the way a remote
// GApplication does (org.gtk.Application.CommandLine), and gives the status it answers.
Result<int> hand_over(GApplication* app, const std::string& id, const std::vector<std::string>& args) {
    // The connection GApplication registered on; there is none when registration went ahead
    // without a session bus.
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (bus == nullptr) {
        return Error{"no session bus"};
    }
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    // Arguments go as byte strings, so non-UTF-8 paths pass unchanged; argv points into `args`,
    // which outlives the call.
    GVariant* arguments = g_variant_new_bytestring_array(argv.data(), static_cast<gssize>(argv.size()));

    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    // GCharPtr frees the directory string once the variant holds its copy.
    GCharPtr cwd(g_get_current_dir());
    g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));
    // Lets the running instance raise its window with this start's activation rights.
    if (const char* startup_id = std::getenv("DESKTOP_STARTUP_ID"); startup_id != nullptr) {
        g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id", g_variant_new_string(startup_id));
    }
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token != nullptr) {
        g_variant_builder_add(&platform_data, "{sv}", "activation-token", g_variant_new_string(token));
    }

    GError* raw_error = nullptr;
    // NO_AUTO_START keeps the bus from launching an owner, and -1 is the default timeout. The call
    // blocks until the owner answers with its (i) status. The floating argument and platform-data
    // variants are consumed by g_variant_new through "@".
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, id.c_str(), application_object_path(id).c_str(), "org.gtk.Application", "CommandLine",
        g_variant_new("(o@aay@a{sv})", COMMAND_LINE_OBJECT, arguments, g_variant_builder_end(&platform_data)),
        G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    // A failed call reports the error's message, or "no answer" when no error was set.
    if (!reply) {
        return Error{error ? error->message : "no answer"};
    }
    gint status = 0;
    g_variant_get(reply.get(), "(i)", &status);
    return static_cast<int>(status);
}

// HANDLES_COMMAND_LINE is added to every registration, so later starts reach the primary as
// command-line signals.
GObjectPtr<GtkApplication> new_application(const std::string& id, GApplicationFlags flags) {
    return GObjectPtr<GtkApplication>::adopt(gtk_application_new(
        id.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | flags)));
}

Result<void> register_application(GtkApplication* app) {
    GError* raw_error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return Error{error ? error->message : "unknown failure"};
    }
    // The bus connection GApplication registered on is the one the other services share.
    keep_running_when_closed(g_application_get_dbus_connection(G_APPLICATION(app)));
    return success();
}

}  // namespace

// Connects on_command_line with `this` as user data; command_line_ holds the connection.
ApplicationInstance::ApplicationInstance(GObjectPtr<GtkApplication> app, SecondStartHandler handler,
                                         bool unique)
    : app_(std::move(app)), on_second_start_(std::move(handler)), unique_(unique) {
    command_line_ = SignalConnection(
        app_.get(), g_signal_connect(app_.get(), "command-line",
                                     G_CALLBACK(&ApplicationInstance::on_command_line), this));
}

ApplicationInstance::~ApplicationInstance() = default;

Result<ApplicationInstance::Claim> ApplicationInstance::claim(const std::string& id, bool single_instance,
                                                              const std::vector<std::string>& args,
                                                              SecondStartHandler on_second_start) {
    // An invalid id fails here, before any registration is attempted.
    if (!g_application_id_is_valid(id.c_str())) {
        return Error{"invalid application identifier: " + id};
    }
    if (single_instance) {
        auto app = new_application(id, G_APPLICATION_DEFAULT_FLAGS);
        auto registered = register_application(app.get());
        // Registered and not remote: this process is the primary.
        if (registered && !g_application_get_is_remote(G_APPLICATION(app.get()))) {
            // Without a session bus GApplication registers as a plain local instance.
            const bool unique = g_application_get_dbus_connection(G_APPLICATION(app.get())) != nullptr;
            Claim claim;
            claim.instance.reset(new ApplicationInstance(std::move(app), std::move(on_second_start), unique));
            return claim;
        }
        // Registered but remote: another process owns the id.
        if (registered) {
            auto status = hand_over(G_APPLICATION(app.get()), id, args);
            if (status) {
                Claim claim;
                // No handler: a start that handed over serves no later starts.
                claim.instance.reset(new ApplicationInstance(std::move(app), nullptr, false));
                claim.handed_over = *status;
                return claim;
            }
            // An unreachable owner does not end this start; it goes on to the non-unique
            // registration below.
            std::cerr << "could not reach the running instance (" << status.error().text
                      << "); going on as another instance\n";
        } else {
            std::cerr << "could not claim the application id (" << registered.error().text
                      << "); going on as an independent instance\n";
        }
    }
    // Reached without single_instance or when the unique path failed; NON_UNIQUE looks for no
    // owner, so unique() is false.
    auto app = new_application(id, G_APPLICATION_NON_UNIQUE);
    if (auto registered = register_application(app.get()); !registered) {
        return Error{"cannot register the application: " + registered.error().text};
    }
    Claim claim;
    claim.instance.reset(new ApplicationInstance(std::move(app), std::move(on_second_start), false));
    return claim;
}

gint ApplicationInstance::on_command_line(GApplication* /*app*/, GApplicationCommandLine* command_line,
                                          gpointer self) {
    auto* instance = static_cast<ApplicationInstance*>(self);
    // This process never runs its own command line through GApplication, so every call
    // here comes from a later start.
    if (!g_application_command_line_get_is_remote(command_line) || !instance->on_second_start_) {
        return 0;
    }
    int argc = 0;
    // GStrvPtr frees the vector; each argument is copied into `args` first.
    GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv.get()[i]);
    }
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    // A missing working folder is passed on as an empty string.
    instance->on_second_start_(std::move(args), cwd != nullptr ? cwd : "");
    return 0;
}

// Example: "org.example-app" gives "/org/example_app".
std::string application_object_path(const std::string& id) {
    std::string path = "/" + id;
    for (char& c : path) {
        if (c == '.') {
            c = '/';
        } else if (c == '-') {
            c = '_';
        }
    }
    return path;
}

std::vector<std::string> read_own_arguments() {
    // The file holds the arguments separated by NUL bytes, with a NUL after the last; an
    // unreadable file yields no arguments.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    // Trace of "app", NUL, "-v", NUL: the loop yields "app" then "-v", and start lands past the
    // end, so no empty trailing argument is added; an empty argument between two NULs is kept as
    // "".
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

}  // namespace platform::gtk
