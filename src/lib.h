// Start-up: assembles the application on the platform and runs its event loop.
#pragma once

#include <cstddef>

#include "platform/builder.h"
#include "platform/result.h"

inline constexpr std::size_t PILHA_CONTEXTO = std::size_t{8} * 1024 * 1024;
inline constexpr int STATUS_FALHA_INICIO = 101;

// Everything `run` does before the event loop: the shared watchdog state, the six
// plug-ins, the three hooks, the context built on its own thread, and the application
// built from them. An error carries the whole message that start-up writes.
platform::Result<platform::App> construir_aplicativo();

// The program: never returns. The process ends in the event loop or, on a start-up
// failure, with STATUS_FALHA_INICIO after the message on standard error.
[[noreturn]] void run();
