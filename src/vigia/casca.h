// The shell's own plug-in "velto-casca": the initialisation script every page gets
// (assets/script_casca.js), the navigation guard that keeps the web view on the
// application's hosts and sends foreign links to the system's handler, and the
// page-load hook that tracks loads of the main web view for the watchdog.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/navigation_fence.h"
#include "platform/url/url.h"

inline constexpr std::string_view NOME_PLUGIN_CASCA = "velto-casca";

// The hosts whose http and https addresses stay inside the web view: "localhost",
// "127.0.0.1", the platform's local-pages host and the remote host. Compared whole.
extern const std::array<std::string_view, 4> HOSTS_INTERNOS;

// The schemes whose addresses always go outside.
extern const std::array<std::string_view, 2> ESQUEMAS_FORA;

enum class DecisaoNavegacao { permitir, abrir_fora, recusar };

// The origin of the remote application's built-in address (ENDERECO_PADRAO), empty when
// it has none: only its blob: addresses may be shown.
const std::string& origem_propria();

// tel and mailto go outside; http and https stay only on HOSTS_INTERNOS; a blob: address
// stays only when the application's own origin made it, and is refused otherwise (no
// other application could open it); every other scheme is allowed.
DecisaoNavegacao decidir_navegacao(const platform::Url& alvo);
// The guard's table as the fence the web view holds every main-frame load against before
// anything is sent: what `decidir_navegacao` allows passes, nothing else.
platform::NavigationFence cerca_navegacao();
// The address as the guard logs it: complete, except that a data address (the offline
// page) is written as "data:(página de sem conexão)".
std::string texto_navegacao(const platform::Url& alvo);

// Before each navigation of a web view (UI thread). Logs "navegando: ", decides; an
// allowed navigation to the remote origin sets the loading mark; an address that goes
// outside is handed to the system's handler and the navigation is cancelled (false); a
// refused one is cancelled and handed to nobody.
bool ao_navegar(const platform::WebviewWindow& webview, const platform::Url& alvo);

// When a web view starts or finishes loading (UI thread). A finished load of the main
// web view clears the loading mark and asks for a check after ATRASO_APOS_CARGA.
void ao_carregar_pagina(const platform::WebviewWindow& webview, const platform::PageLoad& carga);
