// The compiled-in configuration.
#pragma once

#include <string_view>

#include "contexto/contexto_app.h"

inline constexpr std::string_view NOME_PRODUTO = "Velto";
inline constexpr std::string_view VERSAO = "0.2.6";
inline constexpr std::string_view IDENTIFICADOR = "com.tarvo.app";
inline constexpr std::string_view ROTULO_JANELA_CONFIG = "main";
inline constexpr std::string_view ARGUMENTOS_NAVEGADOR =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-quic";

// The main window's settings.
ConfigJanela config_janela_principal();
// The updater's settings as a JSON object: "endpoints" (one address) and "pubkey".
platform::Json config_atualizacao();
// The whole configuration; throws when a literal does not parse.
Configuracao montar_configuracao();
