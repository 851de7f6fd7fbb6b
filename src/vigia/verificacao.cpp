/*
 * Runs the watchdog. iniciar_vigia claims the verificando flag and starts one detached thread
 * running laco_vigia, so a second request made while a check runs is dropped. The loop waits out a
 * page load, then probes the page by evaluating the signal script. If the page stays silent, it
 * shows the offline page with a countdown that doubles per cycle up to a cap, then reloads
 * destino() and waits again. Every exit from the loop ends on a signal or a missing window, and
 * FimDaVerificacao clears the flag however the loop is left.
 */
#include "vigia/verificacao.h"

#include <algorithm>
#include <string>
#include <utility>

#include "assets/textos.h"
#include "platform/url/url.h"
#include "vigia/log_vigia.h"
#include "vigia/sem_conexao.h"
#include "vigia/vigia.h"

namespace {

// Clears `verificando` when the check thread's body is left, however it is left, so
// that a check that failed half-way does not keep every later check from starting.
class FimDaVerificacao {
public:
    explicit FimDaVerificacao(const platform::AppHandle& app) : app_(app) {}
    ~FimDaVerificacao() {
        if (auto vigia = platform::look_up_shared_state<Vigia>(app_)) {
            vigia->verificando.store(false, std::memory_order_seq_cst);
        }
    }
    FimDaVerificacao(const FimDaVerificacao&) = delete;
    FimDaVerificacao& operator=(const FimDaVerificacao&) = delete;

private:
    // This reference stays valid: it refers to the context's app, a parameter of laco_vigia that
    // is destroyed after this local guard.
    const platform::AppHandle& app_;
};

// Both probes of one attempt; true as soon as one of them gets a signal.
bool sondar_tentativa(const platform::AppHandle& app) {
    // Each probe evaluates the script again, so a single evaluation whose result never arrives
    // does not alone make the page count as dead.
    for (unsigned sondagem = 0; sondagem < SONDAGENS_POR_TENTATIVA; ++sondagem) {
        if (sondar_pagina(app, PRAZO_SONDAGEM)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::uint64_t espera_do_ciclo(std::uint32_t ciclo) {
    // Capping the exponent before shifting keeps the shift small. With an assumed base of 5,
    // cycles 0, 1 and 2 give 5, 10 and 20; from EXPOENTE_MAXIMO on the shift stops growing, and
    // ESPERA_MAXIMA bounds the result.
    const auto expoente = std::min(ciclo, EXPOENTE_MAXIMO);
    const auto espera = static_cast<std::uint64_t>(ESPERA_BASE.count()) << expoente;
    return std::min(espera, static_cast<std::uint64_t>(ESPERA_MAXIMA.count()));
}

void iniciar_vigia(const platform::AppHandle& app, platform::Duration atraso) {
    {
        auto vigia = platform::look_up_shared_state<Vigia>(app);
        if (!vigia) {
            return;
        }
        // exchange returns the previous value: true means a check is already running or being
        // started, so this request is dropped, not queued.
        if (vigia->verificando.exchange(true, std::memory_order_seq_cst)) {
            return;
        }
    }
    // The detached thread keeps its own copy of the handle in the context instead of the caller's
    // reference.
    ContextoVerificacao contexto{platform::copy_app_handle(app), atraso};
    auto thread = platform::start_thread(
        [contexto = std::move(contexto)]() mutable { laco_vigia(std::move(contexto)); });
    if (!thread) {
        // No check thread will ever clear the flag: clear it here, so that the next
        // request can try again.
        if (auto vigia = platform::look_up_shared_state<Vigia>(app)) {
            vigia->verificando.store(false, std::memory_order_seq_cst);
        }
        return;
    }
    // Nothing joins the thread; it ends when laco_vigia returns.
    platform::detach_thread(*thread);
}

void laco_vigia(ContextoVerificacao contexto) {
    const platform::AppHandle& app = contexto.app;
    FimDaVerificacao fim(app);

    platform::pause_current_thread(contexto.atraso);
    std::uint32_t ciclo = 0;
    for (;;) {
        // A page still loading is not probed, so a slow load is not taken for a dead page.
        esperar_carregamento(app);
        if (sondar_tentativa(app)) {
            log_vigia("página viva");
            return;
        }

        const std::uint64_t espera = espera_do_ciclo(ciclo);
        mostrar_sem_conexao(app, espera);
        // Taken after the offline page is requested, so only a signal stamped later ends the
        // countdown early.
        const platform::Instant pagina_pedida = platform::read_monotonic_clock();
        if (esperar_sinal(app, pagina_pedida, std::chrono::seconds(espera))) {
            log_vigia("voltou pelo Tentar agora");
            return;
        }

        // Taken before the reload, so a signal from the reloaded page is counted however quickly
        // it arrives.
        const platform::Instant recarga_pedida = platform::read_monotonic_clock();
        recarregar(app);
        platform::pause_current_thread(PAUSA_APOS_RECARGA);
        esperar_carregamento(app);
        const bool voltou = esperar_sinal(app, recarga_pedida, PRAZO_APOS_RECARGA);
        // The cycle grows only after a full reload round, so the first offline page uses cycle 0.
        ++ciclo;
        if (voltou) {
            log_vigia("voltou");
            return;
        }
    }
}

bool sondar_pagina(const platform::AppHandle& app, platform::Duration prazo) {
    auto janela = platform::find_webview_window(app, ROTULO_JANELA_PRINCIPAL);
    if (!janela) {
        // With no main window there is nothing to watch; answering true ends the check instead of
        // cycling.
        return true;
    }
    // The start is read before the script is sent, so a result that comes back at once still
    // counts.
    const platform::Instant inicio = platform::read_monotonic_clock();
    // When the evaluation cannot be started the probe still waits its whole time.
    [[maybe_unused]] auto avaliacao = platform::evaluate_script_with_result(
        *janela, std::string(assets::SCRIPT_SINAL),
        [app_do_resultado = platform::copy_app_handle(app)](std::string json) {
            ao_resultado_sinal(app_do_resultado, json);
        });
    // The result arrives through the callback into registrar_sinal; here the probe only polls the
    // stored instant.
    return esperar_sinal(app, inicio, prazo);
}

void esperar_carregamento(const platform::AppHandle& app) {
    for (;;) {
        std::optional<platform::Instant> marca;
        {
            auto vigia = platform::look_up_shared_state<Vigia>(app);
            if (!vigia) {
                return;
            }
            auto carregando = vigia->carregando_desde.travar();
            if (carregando.envenenada()) {
                return;
            }
            // The mark is copied out so that the lock is released before the pause below.
            marca = *carregando;
        }
        if (!marca) {
            return;
        }
        const auto decorrido =
            std::chrono::duration_cast<std::chrono::seconds>(platform::elapsed_since_instant(*marca));
        // A load that never finishes stops holding up the check after LIMITE_CARREGAMENTO; an
        // empty mark ends the wait at once.
        if (decorrido >= LIMITE_CARREGAMENTO) {
            return;
        }
        platform::pause_current_thread(INTERVALO_CONSULTA);
    }
}

void recarregar(const platform::AppHandle& app) {
    auto janela = platform::find_webview_window(app, ROTULO_JANELA_PRINCIPAL);
    if (!janela) {
        return;
    }
    const platform::Url alvo = destino(app);
    log_vigia("carregando de novo: " + platform::serialize_url(alvo));
    auto navegacao = platform::navigate_webview(*janela, alvo);
    if (!navegacao) {
        log_vigia("não deu pra carregar de novo: " + navegacao.error().text);
    }
}

void iniciar_vigia_tarde(platform::AppHandle app) {
    // Blocks the calling thread for ATRASO_INICIAL_VIGIA; if a check is already running by then,
    // iniciar_vigia drops this request.
    platform::pause_current_thread(ATRASO_INICIAL_VIGIA);
    iniciar_vigia(app, platform::Duration::zero());
}
