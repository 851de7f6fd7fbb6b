// A small program around the GTK backend's desktop services, driven by the end-to-end
// tests: it builds a tray icon, sends notifications, writes the autostart entry or opens
// addresses as its command line says, and prints what happens, one line per event.
//
//   services_probe tray [--id ID] [--no-left-menu] [--no-icon]
//   services_probe notify TITLE BODY [TITLE BODY ...]
//   services_probe notify-from-thread TITLE BODY
//   services_probe open URI
//   services_probe reveal PATH
//   services_probe autostart-enable ID NAME [ARG ...]
//   services_probe autostart-disable ID
//   services_probe autostart-query ID
//   services_probe record-argv FILE [ARG ...]   (writes its whole argv to FILE, NUL-separated)
//
// The modes that hand work to the main loop print "ready" and then run it until standard
// input reaches its end (or SIGTERM), so the test decides when the program ends.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "assets/textos.h"
#include "platform/gtk/autostart.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/opener.h"
#include "platform/gtk/tray.h"

namespace {

using platform::gtk::GtkTray;

constexpr const char* kAppId = "velto-probe";
constexpr const char* kAppName = "Velto Probe";

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& text) {
    say("error: " + text);
    return 1;
}

const char* name_of(platform::TrayIconEvent::Kind kind) {
    switch (kind) {
        case platform::TrayIconEvent::Kind::click:
            return "click";
        case platform::TrayIconEvent::Kind::double_click:
            return "double_click";
        case platform::TrayIconEvent::Kind::enter:
            return "enter";
        case platform::TrayIconEvent::Kind::move:
            return "move";
        case platform::TrayIconEvent::Kind::leave:
            return "leave";
    }
    return "?";
}

const char* name_of(platform::TrayIconEvent::Button button) {
    switch (button) {
        case platform::TrayIconEvent::Button::left:
            return "left";
        case platform::TrayIconEvent::Button::right:
            return "right";
        case platform::TrayIconEvent::Button::middle:
            return "middle";
    }
    return "?";
}

const char* name_of(GtkTray::Kind kind) {
    return kind == GtkTray::Kind::xembed ? "xembed" : "status_notifier_item";
}

// Runs the main loop until standard input ends or SIGTERM arrives.
void run_until_stdin_ends() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(
        0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            char buffer[256];
            if (read(fd, buffer, sizeof buffer) <= 0) {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        loop);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

int run_tray(const std::vector<std::string>& options) {
    platform::TrayIconAttributes attributes;
    std::string id = "velto-probe-tray";
    bool with_icon = true;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--id" && i + 1 < options.size()) {
            id = options[++i];
        } else if (options[i] == "--no-left-menu") {
            attributes.show_menu_on_left_click = false;
        } else if (options[i] == "--no-icon") {
            with_icon = false;
        }
    }
    if (with_icon) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(assets::ICONE_32_RGBA.data());
        attributes.icon = platform::Image{std::span(bytes, assets::ICONE_32_RGBA.size()), 32, 32};
    }
    attributes.tooltip = "Velto";
    attributes.menu = platform::Menu{{{"show", "Abrir Velto", true, std::nullopt},
                                      {"reload", "Recarregar o Velto", true, std::nullopt},
                                      {"quit", "Sair do Velto", true, std::nullopt}}};

    std::unique_ptr<GtkTray> tray;
    auto result = GtkTray::create(
        attributes, id,
        [](const platform::TrayIconEvent& e) {
            say(std::string("icon ") + name_of(e.kind) + " " + name_of(e.button) + " " +
                (e.state == platform::TrayIconEvent::State::up ? "up" : "down") + " " +
                std::to_string(static_cast<int>(e.x)) + " " + std::to_string(static_cast<int>(e.y)) + " " +
                e.id);
        },
        [&tray](const platform::MenuEvent& e) {
            say("menu " + e.id);
            if (e.id == "quit") {
                // Ends the icon from inside its own menu handler, as the program's quit does.
                tray.reset();
                say("tray destroyed");
            }
        });
    if (!result) {
        return fail(result.error().text);
    }
    tray = std::move(result.value());

    // Reports how the icon is shown, and whether anything shows it, whenever that changes.
    struct StateWatch {
        std::unique_ptr<GtkTray>* tray;
        std::string kind;
        std::string shown;
    } watch{&tray, "", ""};
    const auto report_kind = [](gpointer data) -> gboolean {
        auto* w = static_cast<StateWatch*>(data);
        const std::string kind = *w->tray ? name_of((*w->tray)->kind()) : "none";
        const std::string shown = *w->tray && (*w->tray)->shown() ? "yes" : "no";
        if (kind != w->kind) {
            w->kind = kind;
            say("tray kind " + kind);
        }
        if (shown != w->shown) {
            w->shown = shown;
            say("tray shown " + shown);
        }
        return G_SOURCE_CONTINUE;
    };
    report_kind(&watch);
    const guint timer = g_timeout_add(50, report_kind, &watch);
    say("ready");
    run_until_stdin_ends();
    g_source_remove(timer);
    return 0;
}

int run_notify(const std::vector<std::string>& args, bool from_thread) {
    if (args.empty() || args.size() % 2 != 0) {
        return fail("notify wants TITLE BODY pairs");
    }
    for (std::size_t i = 0; i < args.size(); i += 2) {
        platform::Result<void> sent = platform::success();
        if (from_thread) {
            std::thread sender([&] {
                sent = platform::gtk::send_desktop_notification(kAppId, kAppName, args[i], args[i + 1]);
            });
            sender.join();
        } else {
            sent = platform::gtk::send_desktop_notification(kAppId, kAppName, args[i], args[i + 1]);
        }
        if (!sent) {
            return fail(sent.error().text);
        }
    }
    say("ready");
    run_until_stdin_ends();
    return 0;
}

int run_handed_over(const platform::Result<void>& result) {
    if (!result) {
        return fail(result.error().text);
    }
    say("ready");
    run_until_stdin_ends();
    return 0;
}

int record_argv(int argc, char** argv) {
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    }
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return fail("usage: services_probe MODE ...");
    }
    const std::string mode = argv[1];
    if (mode == "record-argv") {
        return argc >= 3 ? record_argv(argc, argv) : fail("record-argv wants a file");
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (mode == "autostart-enable") {
        if (args.size() < 2) {
            return fail("autostart-enable wants ID NAME [ARG ...]");
        }
        auto done =
            platform::gtk::set_autostart_entry(true, args[0], args[1], {args.begin() + 2, args.end()});
        return done ? (say("ready"), 0) : fail(done.error().text);
    }
    if (mode == "autostart-disable" && args.size() == 1) {
        auto done = platform::gtk::set_autostart_entry(false, args[0], "", {});
        return done ? (say("ready"), 0) : fail(done.error().text);
    }
    if (mode == "autostart-query" && args.size() == 1) {
        auto enabled = platform::gtk::autostart_entry_enabled(args[0]);
        return enabled ? (say(enabled.value() ? "enabled" : "disabled"), 0) : fail(enabled.error().text);
    }

    // A display is optional: the StatusNotifierItem and the services work without one.
    gtk_init_check(&argc, &argv);
    if (mode == "tray") {
        return run_tray(args);
    }
    if (mode == "notify" || mode == "notify-from-thread") {
        return run_notify(args, mode == "notify-from-thread");
    }
    if (mode == "open" && args.size() == 1) {
        return run_handed_over(platform::gtk::open_uri_with_default_handler(args[0]));
    }
    if (mode == "reveal" && args.size() == 1) {
        return run_handed_over(platform::gtk::reveal_item_in_dir(args[0]));
    }
    return fail("unknown mode or wrong arguments: " + mode);
}
