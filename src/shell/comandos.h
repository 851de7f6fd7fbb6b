// The program's own page commands and their dispatcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge.h"
#include "shell/notif_input.h"

inline constexpr std::string_view COMANDO_VIVO = "velto_vivo";
inline constexpr std::string_view COMANDO_NOTIFICACAO = "mostrar_notificacao";

// Answers "velto_vivo" and "mostrar_notificacao" (true, the call answered once); any other
// name is left to the platform (false, the call unanswered).
bool despachar_comandos(platform::CommandCall& chamada);

// The commands' bodies: nothing on success, else the error text for the page.
std::optional<std::string> velto_vivo(const platform::AppHandle& app, const std::string& endereco);
std::optional<std::string> mostrar_notificacao(const platform::AppHandle& app, const NotifInput& input);
