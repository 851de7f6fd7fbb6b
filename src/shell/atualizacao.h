// The once-per-start update check.
#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"

inline constexpr std::string_view TITULO_ATUALIZACAO = "Velto - Atualizacao";
inline constexpr std::string_view TITULO_ATUALIZADO = "Velto - Atualizado";

std::string corpo_atualizacao_disponivel(std::string_view versao);
std::string corpo_atualizacao_instalada(std::string_view versao);

// Asks the updater for a newer version; when there is one, tells the user, downloads and
// verifies it and installs it. Every failure ends the task silently.
void verificar_atualizacao(const platform::AppHandle& app);
