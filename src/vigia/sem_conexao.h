// The offline page: the compiled-in template filled with the countdown and the retry
// link's target, sent to the main web view as a data URL. It loads nothing from the
// network and never reloads by itself; the liveness check does the reload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/app.h"

inline constexpr std::string_view PREFIXO_URL_DADOS = "data:text/html;charset=utf-8,";

// Shows the offline page counting down from `segundos` in the main window, linking to
// destino(). Nothing happens without a main window; a failed navigation is logged.
void mostrar_sem_conexao(const platform::AppHandle& app, std::uint64_t segundos);

// ---- building the page ----

// Every occurrence of `alvo`, left to right and without overlaps, replaced by `por`;
// the inserted text is not looked at again.
std::string substituir_todos(std::string_view texto, std::string_view alvo, std::string_view por);
// "&", then '"', then "<", then ">" as entities; apostrophes stay.
std::string escapar_html(std::string_view texto);
// Every byte but A-Z a-z 0-9 - . _ ~ as "%" and two upper-case hexadecimal digits.
std::string codificar_percentual(std::string_view bytes);
// The template with "{SEGUNDOS}" replaced by the decimal digits of `segundos`, then
// "{DESTINO}" by the escaped `destino`.
std::string montar_pagina_sem_conexao(std::uint64_t segundos, std::string_view destino);
// The data URL of that page.
std::string montar_url_sem_conexao(std::uint64_t segundos, std::string_view destino);
