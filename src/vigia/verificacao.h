// The liveness check: whether the remote page in the main web view still answers with
// its signal, and bringing it back when it does not (the offline page with a countdown,
// a reload, growing pauses). At most one check runs at a time, on a thread of its own;
// a request while one runs is dropped.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/app.h"
#include "platform/clock.h"
#include "vigia/sinal.h"

// Sleep of the start-up delay thread before it asks for the first check.
inline constexpr platform::Duration ATRASO_INICIAL_VIGIA = std::chrono::seconds(30);
// Delay of the check asked for after the main web view finished loading a page.
inline constexpr platform::Duration ATRASO_APOS_CARGA = std::chrono::seconds(3);
// Delay of the check asked for when the user brings the window up.
inline constexpr platform::Duration ATRASO_APOS_MOSTRAR = std::chrono::milliseconds(500);
// How long one probe waits for a signal.
inline constexpr platform::Duration PRAZO_SONDAGEM = std::chrono::seconds(5);
// Probes in a row before the offline page is shown.
inline constexpr unsigned SONDAGENS_POR_TENTATIVA = 2;
// Countdown of a check's first offline page; it doubles with every cycle up to the
// exponent's cap, and is capped itself.
inline constexpr std::chrono::seconds ESPERA_BASE{10};
inline constexpr std::uint32_t EXPOENTE_MAXIMO = 4;
inline constexpr std::chrono::seconds ESPERA_MAXIMA{120};
// Sleep right after a reload is asked for.
inline constexpr platform::Duration PAUSA_APOS_RECARGA = std::chrono::seconds(1);
// How long the check waits for a signal after that pause and the load wait.
inline constexpr platform::Duration PRAZO_APOS_RECARGA = std::chrono::seconds(3);
// A loading mark this old or older no longer holds a probe back.
inline constexpr std::chrono::seconds LIMITE_CARREGAMENTO{45};
// INTERVALO_CONSULTA (vigia/sinal.h) paces every polling wait of the check.

// What the check thread owns from its start to its end.
struct ContextoVerificacao {
    platform::AppHandle app;
    platform::Duration atraso{};
};

// Asks for a check that begins after `atraso`; never waits. Nothing happens when the
// state is missing or a check is already running.
void iniciar_vigia(const platform::AppHandle& app, platform::Duration atraso);

// The body of the check thread.
void laco_vigia(ContextoVerificacao contexto);

// One probe: evaluates the signal script in the main web view and waits up to `prazo`
// for a signal given at or after the probe began. True as well when there is no main
// window.
bool sondar_pagina(const platform::AppHandle& app, platform::Duration prazo);

// Returns once no load of the remote application holds the check back: the loading
// mark is empty or at least LIMITE_CARREGAMENTO old (a mark ahead of now counts as
// just set), or the state or its lock is unusable.
void esperar_carregamento(const platform::AppHandle& app);

// Asks the main web view to load destino() again; logs a failure. Also the tray's
// "reload".
void recarregar(const platform::AppHandle& app);

// The body of the start-up delay thread: sleeps ATRASO_INICIAL_VIGIA, then asks for a
// check with no delay.
void iniciar_vigia_tarde(platform::AppHandle app);

// The countdown of cycle `ciclo` of a check, in whole seconds: 10, 20, 40, 80, 120,
// 120, ...
std::uint64_t espera_do_ciclo(std::uint32_t ciclo);
