// A small application on the platform with the GTK backend, driven by the end-to-end
// tests of the web view, the page bridge and the single instance. It uses the test
// build's application context (window "main" on http://127.0.0.1:47231/, created hidden)
// and prints what happens, one line per event:
//
//   ready                             setup ran
//   navigation <url>                  the navigation hook was asked (and allowed it)
//   navigation-refused <url>          ... and refused it (any address holding "blocked")
//   load started|finished <url>       the page-load hook
//   window <event>                    a window event (close_requested, destroyed, ...)
//   second-instance <cwd> <hex args>  a later start handed over (args hex-encoded, comma-separated)
//   result <text>                     the answer to a line of standard input
//
// Options: --single-instance (add the single-instance guard), --show (show the window
// in setup), --keep-on-close (a close request hides the window instead).
//
// Standard input, one command a line (answered with "result ..."):
//   show | hide | restore | focus | visible | query <what> | navigate <url> | eval <script> | exit <code>
// The end of standard input ends the program with status 0.
//
// Page commands it answers (for pages of the application's own origin):
//   echo        replies with {"json": args} or {"bytes": [...]}
//   echo_later  the same, from another thread, a moment later
//   drop        never replies itself
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contexto/contexto_app.h"
#include "contexto/contexto_plataforma.h"
#include "platform/app_core.h"
#include "platform/builder.h"
#include "platform/services.h"

namespace {

std::mutex output_mutex;

void say(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool has_option(int argc, char** argv, const std::string& option) {
    for (int i = 1; i < argc; ++i) {
        if (option == argv[i]) {
            return true;
        }
    }
    return false;
}

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

const char* name_of(platform::WindowEvent::Kind kind) {
    using Kind = platform::WindowEvent::Kind;
    switch (kind) {
        case Kind::close_requested:
            return "close_requested";
        case Kind::destroyed:
            return "destroyed";
        case Kind::focused:
            return "focused";
        case Kind::unfocused:
            return "unfocused";
        case Kind::resized:
            return "resized";
        case Kind::moved:
            return "moved";
        case Kind::other:
            return "other";
    }
    return "other";
}

platform::Json echo_of(const platform::CommandArguments& arguments) {
    if (const auto* json = std::get_if<platform::Json>(&arguments)) {
        return platform::Json{{"json", *json}};
    }
    return platform::Json{{"bytes", std::get<std::vector<std::uint8_t>>(arguments)}};
}

std::string result_text(const platform::Result<void>& r) {
    return r ? "ok" : "error " + r.error().text;
}

// Answers one line of standard input; runs on the input thread.
void obey(const platform::AppHandle& app, const std::string& line) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    auto window = platform::find_webview_window(app, "main");
    if (verb == "exit") {
        platform::exit_application(app, std::stoi(rest));
        return;
    }
    if (!window) {
        say("result error no window");
        return;
    }
    if (verb == "show") {
        say("result " + result_text(platform::show_window(*window)));
    } else if (verb == "hide") {
        say("result " + result_text(platform::hide_window(*window)));
    } else if (verb == "restore") {
        say("result " + result_text(platform::restore_minimized_window(*window)));
    } else if (verb == "focus") {
        say("result " + result_text(platform::focus_window(*window)));
    } else if (verb == "visible" || verb == "query") {
        // Both are asked on the UI thread.
        app.core().run_on_ui([app, window = *window, verb, rest] {
            if (verb == "visible") {
                auto visible = platform::query_window_visibility(window);
                say("result " +
                    (visible ? std::string(*visible ? "true" : "false") : "error " + visible.error().text));
            } else {
                auto query = platform::window_query_named(rest);
                if (!query) {
                    say("result error no such query");
                    return;
                }
                auto answer = app.core().backend().window_query("main", *query);
                say("result " + (answer ? platform::json_to_text(*answer) : "error " + answer.error().text));
            }
        });
    } else if (verb == "navigate") {
        auto url = platform::parse_url(rest);
        say("result " + (url ? result_text(platform::navigate_webview(*window, *url)) : "error bad address"));
    } else if (verb == "eval") {
        auto started = platform::evaluate_script_with_result(*window, rest,
                                                             [](std::string json) { say("result " + json); });
        if (!started) {
            say("result error " + started.error().text);
        }
    } else {
        say("result error unknown command " + verb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool show = has_option(argc, argv, "--show");
    const bool keep_on_close = has_option(argc, argv, "--keep-on-close");

    auto builder = platform::create_app_builder();
    if (has_option(argc, argv, "--single-instance")) {
        platform::add_plugin(
            builder, platform::prepare_single_instance_plugin(
                         [](const platform::AppHandle&, std::vector<std::string> args, std::string cwd) {
                             std::string encoded;
                             for (const auto& arg : args) {
                                 if (!encoded.empty()) {
                                     encoded += ',';
                                 }
                                 encoded += hex(arg);
                             }
                             say("second-instance " + cwd + " " + encoded);
                         }));
    }
    auto probe = platform::create_plugin_builder("probe");
    platform::set_navigation_hook(probe, [](const platform::WebviewWindow&, const platform::Url& url) {
        const std::string text = platform::serialize_url(url);
        const bool allowed = text.find("blocked") == std::string::npos;
        say((allowed ? "navigation " : "navigation-refused ") + text);
        return allowed;
    });
    platform::set_page_load_hook(probe, [](const platform::WebviewWindow&, const platform::PageLoad& load) {
        say(std::string("load ") +
            (load.event == platform::PageLoad::Event::started ? "started " : "finished ") +
            platform::serialize_url(load.url));
    });
    platform::add_plugin(builder, platform::finish_plugin(std::move(probe)));

    platform::set_command_handler(builder, [](platform::CommandCall& call) {
        if (call.name == "echo") {
            call.responder.reply({true, echo_of(call.arguments)});
            return true;
        }
        if (call.name == "echo_later") {
            auto reply = std::make_shared<platform::Responder>(std::move(call.responder));
            std::thread([reply, value = echo_of(call.arguments)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                reply->reply({true, value});
            }).detach();
            return true;
        }
        if (call.name == "drop") {
            return true;  // the responder goes unused
        }
        return false;
    });
    platform::add_window_event_handler(
        builder, [keep_on_close](const platform::WebviewWindow& window, platform::WindowEvent& event) {
            say(std::string("window ") + name_of(event.kind));
            if (keep_on_close && event.kind == platform::WindowEvent::Kind::close_requested) {
                platform::cancel_window_close(*event.close);
                (void)platform::hide_window(window);
            }
        });
    platform::set_setup_hook(builder, [show](platform::App& app) -> platform::Result<void> {
        auto handle = platform::copy_app_handle(app);
        if (show) {
            if (auto window = platform::find_webview_window(handle, "main")) {
                (void)platform::show_window(*window);
            }
        }
        std::thread([handle] {
            std::string line;
            while (std::getline(std::cin, line)) {
                obey(handle, line);
            }
            platform::exit_application(handle, 0);
        }).detach();
        say("ready");
        return platform::success();
    });

    auto app = platform::build_application(std::move(builder),
                                           contexto_da_plataforma(montar_contexto(RecursosEmbutidos{})));
    if (!app) {
        std::fprintf(stderr, "cannot start: %s\n", app.error().text.c_str());
        return 101;
    }
    platform::run_event_loop(*app);
}
