/*
 * Sets or clears the watchdog's loading mark under its lock, doing nothing when the state is
 * missing or the lock is poisoned.
 */
#include "vigia/vigia.h"

void marcar_carregando(const platform::AppHandle& app, bool carregando) {
    auto vigia = platform::look_up_shared_state<Vigia>(app);
    if (!vigia) {
        return;
    }
    auto marca = vigia->carregando_desde.travar();
    if (marca.envenenada()) {
        return;
    }
    if (carregando) {
        *marca = platform::read_monotonic_clock();
    } else {
        marca->reset();
    }
}
