// A service that a correct build always registers is missing: the program stops.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/app.h"

// The message naming a service that a correct build always registers.
inline void relatar_servico_ausente(std::string_view servico) {
    std::fprintf(stderr, "serviço ausente: %.*s\n", static_cast<int>(servico.size()), servico.data());
    std::fflush(stderr);
}

[[noreturn]] inline void falha_de_construcao(std::string_view servico) {
    relatar_servico_ausente(servico);
    std::abort();
}

// The service of type T from the application's shared state, or the stop above.
template <class T>
std::shared_ptr<T> servico_obrigatorio(const platform::AppHandle& app, std::string_view nome) {
    auto servico = platform::look_up_shared_state<T>(app);
    if (!servico) {
        falha_de_construcao(nome);
    }
    return servico;
}
