// The page's liveness signal: recording it, waiting for it, and the address that
// reloads and the offline page's link lead to.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/url/url.h"

// The pause between two looks of a polling wait.
inline constexpr platform::Duration INTERVALO_CONSULTA = std::chrono::milliseconds(250);

// Records a signal from a page: when the text is an absolute URL of the remote origin,
// stores now as the last signal, then the URL as the last address, then logs
// "sinal da página: " with the text as received. Anything else is dropped silently.
void registrar_sinal(const platform::AppHandle& app, std::string_view endereco);

// True as soon as the last signal lies at or after `desde`; false once `prazo` (counted
// from the call) has passed. The signal is looked at before the deadline on every pass,
// so a zero `prazo` still looks once.
bool esperar_sinal(const platform::AppHandle& app, platform::Instant desde, platform::Duration prazo);

// The last address that signalled when it still belongs to the remote origin, else the
// remote address; without its query, the fragment kept.
platform::Url destino(const platform::AppHandle& app);

// The result callback of the probe's script: registers the value when the JSON text is
// exactly one string (JSON whitespace around it allowed); ignores anything else.
void ao_resultado_sinal(const platform::AppHandle& app, std::string_view json);
