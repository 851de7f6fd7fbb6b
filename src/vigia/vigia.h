// The page watchdog's state, shared by the UI thread (page hooks, page commands, tray
// and second-instance callbacks) and the liveness-check threads. One record per
// application, registered as shared state before any plug-in or hook; every access
// looks it up again through the application handle and takes the lock of the one
// field it needs, only for one copy or one store.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/url/url.h"
#include "vigia/trava.h"

// The label of the main window, the only web view the watchdog looks after.
inline constexpr std::string_view ROTULO_JANELA_PRINCIPAL = "main";

struct Vigia {
    // The address of the last page of the remote origin that signalled.
    Trava<std::optional<platform::Url>> ultimo_endereco;
    // When that signal was recorded (monotonic clock).
    Trava<std::optional<platform::Instant>> ultimo_sinal;
    // The loading mark: when a load of the remote origin began.
    Trava<std::optional<platform::Instant>> carregando_desde;
    // A liveness-check thread is running. Set by exchange, cleared by store, both
    // sequentially consistent; it publishes no other data.
    std::atomic<bool> verificando{false};
};

// Sets the loading mark to now (replacing an earlier mark) or empties it. Does nothing
// when the state is missing or the mark's lock is poisoned.
void marcar_carregando(const platform::AppHandle& app, bool carregando);
