// The program as start-up wires it, on the simulated backend, with the watchdog's log
// sent to a file of its own and read back with virtual timestamps.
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

using namespace std::chrono_literals;

// One line of the log: its time in tenths of a second since the world's start (the
// log's own resolution) and its message.
struct LinhaLog {
    std::int64_t decimos = 0;
    std::string mensagem;
};

// A line a test expects: the virtual instant it was written at, in milliseconds since
// the start, and its message.
struct LinhaEsperada {
    std::int64_t ms = 0;
    std::string mensagem;
};

// Equal messages in the same order, each written at its expected instant (to the
// log's tenth of a second).
::testing::AssertionResult log_confere(const std::vector<LinhaLog>& real,
                                       const std::vector<LinhaEsperada>& esperado);

// Points VELTO_VIGIA_LOG at a fresh file for its lifetime.
class LogEmArquivo {
public:
    LogEmArquivo();
    ~LogEmArquivo();
    LogEmArquivo(const LogEmArquivo&) = delete;
    LogEmArquivo& operator=(const LogEmArquivo&) = delete;

    [[nodiscard]] std::string bruto() const;
    [[nodiscard]] std::vector<LinhaLog> linhas() const;
    // The lines whose message begins with `prefixo`.
    [[nodiscard]] std::vector<LinhaLog> linhas_com(const std::string& prefixo) const;
    // The lines written at or after `ms`.
    [[nodiscard]] std::vector<LinhaLog> linhas_desde(std::int64_t ms) const;

private:
    std::string pasta_;
    std::string arquivo_;
    std::optional<std::string> anterior_;
};

// Pages whose web documents are alive (answer probes, signal once loaded) or hung;
// every load takes `carga`. 400 ms keeps load ends off the instants the check wakes at.
platform::sim::PageModel paginas(bool vivas, platform::Duration carga = 400ms);

// The page text a data URL of the offline page carries.
std::string pagina_da_url(const platform::Url& url);
// The target of the offline page's "Tentar agora" link, as the browser follows it.
std::string alvo_do_link(const std::string& pagina);

struct MundoVigia {
    LogEmArquivo log;
    platform::sim::World mundo;
    std::optional<platform::App> app;

    MundoVigia();

    // The application as `run` builds it, started.
    void iniciar();
    // The shell's parts without setup (the watchdog state, the notification and opener
    // plug-ins, "velto-casca", the page commands), with the configured window labelled
    // `rotulo`; without the shared state when `com_vigia` is false.
    void iniciar_montado(const std::string& rotulo, bool com_vigia);

    [[nodiscard]] platform::AppHandle handle() const { return *app; }
    [[nodiscard]] std::shared_ptr<Vigia> vigia() const;
    // Runs `fn` on the UI thread, as the platform's callbacks run.
    void na_ui(const std::function<void()>& fn) { mundo.run_on_ui(fn); }
    // Lets virtual time reach `ms` since the start.
    void ate(std::int64_t ms);

    [[nodiscard]] std::int64_t agora_ms() const;
    // When each probe was evaluated, in milliseconds since the start.
    [[nodiscard]] std::vector<std::int64_t> sondagens() const;
    // The navigations of the main web view, as "<ms> <href>" (data URLs as "<ms> data:"),
    // " (cancelada)" after those a hook cancelled.
    [[nodiscard]] std::vector<std::string> navegacoes() const;
    [[nodiscard]] std::vector<platform::sim::NavigationRecord> registros_de_navegacao() const;
};

std::int64_t ms_desde_inicio(platform::Instant instante);
platform::Instant instante_ms(std::int64_t ms);
std::int64_t ms_de(std::optional<platform::Instant> instante);

}  // namespace vigia_sim
