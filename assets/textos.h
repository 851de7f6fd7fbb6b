// Texts and bytes compiled into the program from assets/ and icons/.
#pragma once

#include <string_view>

namespace assets {

// The page plug-in's initialisation script, run in every document before its own scripts.
extern const std::string_view SCRIPT_CASCA;
// The expression a liveness probe evaluates in the page.
extern const std::string_view SCRIPT_SINAL;
// The offline page's template, with "{SEGUNDOS}" and "{DESTINO}".
extern const std::string_view PAGINA_SEM_CONEXAO;

// The platform's page scripts: the bridge object, then the global page interface and the
// four plug-ins' additions to it.
extern const std::string_view PLATFORM_BRIDGE_SCRIPT;
extern const std::string_view GLOBAL_API_CORE;
extern const std::string_view GLOBAL_API_AUTOSTART;
extern const std::string_view GLOBAL_API_NOTIFICATION;
extern const std::string_view GLOBAL_API_OPENER;
extern const std::string_view GLOBAL_API_UPDATER;
// The URL opener's script: links that ask for a new window go to the system's handler.
extern const std::string_view OPENER_LINKS_SCRIPT;

// The 32 x 32 default window icon, RGBA, 4,096 bytes.
extern const std::string_view ICONE_32_RGBA;

}  // namespace assets
