// A small application on the simulated backend: the program's real context, one plug-in
// that records navigations and page loads (and may veto navigations), a command handler
// that records the page's commands, and a window-event handler that can veto closes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contexto/ajustes_build.h"
#include "contexto/contexto_app.h"
#include "contexto/contexto_plataforma.h"
#include "platform/app.h"
#include "platform/builder.h"
#include "platform/plugin.h"
#include "platform/sim/sim.h"
#include "platform/url/url.h"
#include "sim/pagina_velto.h"

namespace sim_test {

// What the application saw, one line per event, with the virtual time in milliseconds.
class Events {
public:
    // Stamps each line with the virtual time since World::START in whole milliseconds; for
    // example, 2'500'000 ns after the start is written "@2".
    void add(const std::string& what) {
        auto t = platform::read_monotonic_clock();
        // The mutex lets hooks add lines while the test reads them.
        std::lock_guard lock(mutex_);
        lines_.push_back(what + " @" + std::to_string((t.ns - platform::sim::World::START.ns) / 1'000'000));
    }
    // Returns a copy taken under the lock, so callers can iterate it while lines keep arriving.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> matching(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : lines()) {
            // rfind(prefix, 0) only matches at position 0, so this tests for a prefix; for
            // example, "started " picks out the page-load start lines.
            if (l.rfind(prefix, 0) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Kept as a std::string so tests can build addresses by concatenation.
inline const std::string BASE{ajustes::ENDERECO_BASE};

// On a parse failure the test is marked failed here and a default Url is returned, so the caller
// can go on.
inline platform::Url url(const std::string& text) {
    auto u = platform::parse_url(text);
    EXPECT_TRUE(u.ok()) << text;
    return u.ok() ? u.value() : platform::Url{};
}

struct SimApp {
    // Declared first: the world exists before the application and outlives it.
    platform::sim::World world;
    // Held by shared_ptr so that the hooks can capture copies while the test sees the same object.
    std::shared_ptr<Events> events = std::make_shared<Events>();
    // When true, the window-event handler cancels each close request and hides the window instead.
    std::shared_ptr<std::atomic<bool>> veto_close = std::make_shared<std::atomic<bool>>(false);
    // Empty until start fills it; main_window needs it filled.
    std::optional<platform::App> app;

    // Installs the simulated page into the world before any application is built.
    SimApp() { pagina_velto::instalar(world); }

    // Builds the application (navigations for which `refuse` holds are cancelled) and
    // starts its loop.
    void start(std::function<bool(const platform::Url&)> refuse = nullptr) {
        auto builder = platform::create_app_builder();
        auto plugin = platform::create_plugin_builder("gravador");
        platform::set_navigation_hook(
            plugin, [ev = events, refuse](const platform::WebviewWindow&, const platform::Url& u) {
                // A null refuse lets every navigation go. A refused one is recorded as "refuse
                // <href>", and returning false cancels it.
                bool go = !refuse || !refuse(u);
                ev->add(std::string(go ? "navigate " : "refuse ") + platform::url_href(u));
                return go;
            });
        platform::set_page_load_hook(plugin, [ev = events](const platform::WebviewWindow& w,
                                                           const platform::PageLoad& load) {
            // Records lines such as "started main <href>" or "finished main <href>".
            ev->add(std::string(load.event == platform::PageLoad::Event::started ? "started " : "finished ") +
                    w.label() + " " + platform::url_href(load.url));
        });
        platform::add_plugin(builder, platform::finish_plugin(std::move(plugin)));
        platform::set_command_handler(builder, [ev = events](platform::CommandCall& call) {
            const auto* json = std::get_if<platform::Json>(&call.arguments);
            // JSON arguments are recorded as their dumped text and byte arguments as "<bytes>";
            // every command is answered with success and "ok".
            ev->add("command " + call.name + " " + (json != nullptr ? json->dump() : "<bytes>"));
            call.responder.reply({true, platform::Json("ok")});
            return true;
        });
        platform::add_window_event_handler(
            builder,
            [ev = events, veto = veto_close](const platform::WebviewWindow& w, platform::WindowEvent& e) {
                if (e.kind == platform::WindowEvent::Kind::close_requested) {
                    ev->add("close requested " + w.label());
                    if (veto->load()) {
                        // A vetoed close also hides the window, as the call below does.
                        platform::cancel_window_close(*e.close);
                        (void)platform::hide_window(w);
                    }
                } else if (e.kind == platform::WindowEvent::Kind::destroyed) {
                    ev->add("destroyed " + w.label());
                }
            });
        // The application gets the program's own context, assembled from the embedded resources,
        // on the simulated platform.
        auto built = platform::build_application(
            std::move(builder), contexto_da_plataforma(montar_contexto(RecursosEmbutidos{})));
        // In this void function a failed ASSERT returns at once, leaving app empty and the world
        // not started.
        ASSERT_TRUE(built.ok()) << built.error().text;
        app.emplace(std::move(built.value()));
        // The world is started only once the app exists, since it needs it.
        world.start(*app);
    }

    // Names the window labelled "main"; it dereferences app, so start must have succeeded first.
    [[nodiscard]] platform::WebviewWindow main_window() const {
        return platform::WebviewWindow(*app, "main");
    }
};

}  // namespace sim_test
