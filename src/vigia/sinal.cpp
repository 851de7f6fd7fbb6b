/*
 * Keeps the page's liveness signal in the shared Vigia state as two locked fields: the monotonic
 * instant of the last signal and the address it came from. Pages report through
 * ao_resultado_sinal, checks poll with esperar_sinal, and destino reads the stored address back
 * for reloads. An absent state or a poisoned lock reads as no value, and writes to a poisoned lock
 * are skipped.
 */
#include "vigia/sinal.h"

#include <optional>
#include <string>

#include "platform/json.h"
#include "vigia/endereco_remoto.h"
#include "vigia/log_vigia.h"
#include "vigia/vigia.h"

namespace {

std::optional<platform::Instant> ler_ultimo_sinal(const platform::AppHandle& app) {
    auto vigia = platform::look_up_shared_state<Vigia>(app);
    if (!vigia) {
        return std::nullopt;
    }
    auto sinal = vigia->ultimo_sinal.travar();
    if (sinal.envenenada()) {
        return std::nullopt;
    }
    // The value is copied out, so the lock is released before the caller looks at it.
    return *sinal;
}

std::optional<platform::Url> ler_ultimo_endereco(const platform::AppHandle& app) {
    auto vigia = platform::look_up_shared_state<Vigia>(app);
    if (!vigia) {
        return std::nullopt;
    }
    auto endereco = vigia->ultimo_endereco.travar();
    if (endereco.envenenada()) {
        return std::nullopt;
    }
    return *endereco;
}

}  // namespace

void registrar_sinal(const platform::AppHandle& app, std::string_view endereco) {
    auto url = platform::parse_url(endereco);
    // A signal from another origin neither counts as liveness nor becomes the reload target.
    if (!url || !mesma_origem(app, *url)) {
        return;
    }
    if (auto vigia = platform::look_up_shared_state<Vigia>(app)) {
        // The instant goes first: a reader between the two stores sees the new signal
        // with the previous address, never the other way round.
        {
            auto sinal = vigia->ultimo_sinal.travar();
            if (!sinal.envenenada()) {
                *sinal = platform::read_monotonic_clock();
            }
        }
        {
            auto ultimo = vigia->ultimo_endereco.travar();
            if (!ultimo.envenenada()) {
                *ultimo = std::move(url).value();
            }
        }
    }
    // Logged even when the Vigia state is missing, as long as the text passed the origin test.
    log_vigia(std::string("sinal da página: ").append(endereco));
}

bool esperar_sinal(const platform::AppHandle& app, platform::Instant desde, platform::Duration prazo) {
    const platform::Instant limite = platform::read_monotonic_clock() + prazo;
    for (;;) {
        const auto sinal = ler_ultimo_sinal(app);
        // The comparison is >=, so a signal stamped at the very instant `desde` counts.
        if (sinal && *sinal >= desde) {
            return true;
        }
        if (platform::read_monotonic_clock() >= limite) {
            return false;
        }
        platform::pause_current_thread(INTERVALO_CONSULTA);
    }
}

platform::Url destino(const platform::AppHandle& app) {
    auto copia = ler_ultimo_endereco(app);
    // The stored address is tested against the current remote origin again; an absent state, a
    // poisoned lock or a mismatch falls back to endereco_remoto.
    platform::Url resultado = copia && mesma_origem(app, *copia) ? std::move(*copia) : endereco_remoto(app);
    platform::clear_url_query(resultado);
    return resultado;
}

void ao_resultado_sinal(const platform::AppHandle& app, std::string_view json) {
    auto texto = platform::parse_json_string(json);
    if (!texto) {
        return;
    }
    registrar_sinal(app, *texto);
}
