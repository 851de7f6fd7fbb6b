// The program as start-up wires it, on the simulated backend, with the watchdog's log
// sent to a file of its own and read back as "<virtual seconds> <message>" lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/builder.h"
#include "platform/sim/sim.h"
#include "platform/url/url.h"
#include "vigia/vigia.h"

namespace vigia_sim {

// Points VELTO_VIGIA_LOG at a fresh file for its lifetime.
class LogEmArquivo {
public:
    LogEmArquivo();
    ~LogEmArquivo();
    LogEmArquivo(const LogEmArquivo&) = delete;
    LogEmArquivo& operator=(const LogEmArquivo&) = delete;

    // Every line so far, its timestamp turned into virtual seconds since the world's
    // start: "[vigia 1767225614.0] voltou" becomes "14.0 voltou".
    [[nodiscard]] std::vector<std::string> linhas() const;
    // The lines whose message begins with `prefixo`.
    [[nodiscard]] std::vector<std::string> linhas_com(const std::string& prefixo) const;
    [[nodiscard]] std::string bruto() const;

private:
    std::string pasta_;
    std::string arquivo_;
    std::optional<std::string> anterior_;
};

// How the pages at an address behave: web pages alive or hung; every load takes
// `carga`, which keeps load ends off the whole and half seconds the check wakes at.
platform::sim::PageModel paginas(bool vivas, platform::Duration carga = std::chrono::milliseconds(400));

struct MundoVigia {
    LogEmArquivo log;
    platform::sim::World mundo;
    std::optional<platform::App> app;

    MundoVigia();

    // The application as `run` builds it, started.
    void iniciar();
    // The same parts, but the configured window is labelled "outra": there is no "main".
    void iniciar_sem_janela_principal();

    [[nodiscard]] platform::AppHandle handle() const { return app->handle(); }
    [[nodiscard]] std::shared_ptr<Vigia> vigia() const;

    // Milliseconds of virtual time since the world's start.
    [[nodiscard]] std::int64_t agora_ms() const;
    // When each probe was evaluated, in milliseconds since the start.
    [[nodiscard]] std::vector<std::int64_t> sondagens() const;
    // The navigations of the main web view, as "<ms> <href>" (data URLs as "data:").
    [[nodiscard]] std::vector<std::string> navegacoes() const;
};

// Milliseconds since the world's start.
std::int64_t ms_desde_inicio(platform::Instant instante);

}  // namespace vigia_sim
