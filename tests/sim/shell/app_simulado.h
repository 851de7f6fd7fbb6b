// The program as `run` wires it, on the simulated backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib.h"
#include "platform/sim/sim.h"
#include "sim/pagina_velto.h"
#include "vigia/vigia.h"

struct AppSimulado {
    platform::sim::World mundo;
    std::optional<platform::App> app;

    explicit AppSimulado(std::vector<std::string> argumentos = {"/usr/bin/velto"}) {
        mundo.set_watchdog(std::chrono::milliseconds(60000));
        mundo.set_arguments(std::move(argumentos));
        pagina_velto::instalar(mundo);
    }

    // Builds and starts the application; false when the build failed.
    bool iniciar() {
        auto construido = construir_aplicativo();
        if (!construido) {
            ADD_FAILURE() << construido.error().text;
            return false;
        }
        app.emplace(std::move(*construido));
        mundo.start(*app);
        return true;
    }

    platform::AppHandle handle() const { return *app; }

    bool janela_visivel() const {
        auto j = mundo.window("main");
        return j && j->visible;
    }

    std::shared_ptr<Vigia> vigia() const { return platform::look_up_shared_state<Vigia>(handle()); }
};
