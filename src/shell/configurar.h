// Setup: the start-up work that needs a running application.
#pragma once

#include <string_view>

#include "platform/builder.h"

// The command-line flag (and the autostart registration's extra argument) that leaves the
// main window hidden.
inline constexpr std::string_view BANDEIRA_SEGUNDO_PLANO = "--velto-background";
inline constexpr std::string_view EVENTO_ALERTA = "tarvo:alerta";
inline constexpr std::string_view DICA_BANDEJA = "Velto";

struct ItemMenuBandeja {
    std::string_view id;
    std::string_view legenda;
};
inline constexpr ItemMenuBandeja MENU_BANDEJA[] = {
    {"show", "Abrir Velto"},
    {"reload", "Recarregar o Velto"},
    {"quit", "Sair do Velto"},
};

platform::Result<void> configurar(platform::App& app);
