#include "vigia/casca.h"

#include <vector>

#include "contexto/ajustes_build.h"
#include "platform/app_core.h"
#include "platform/services.h"
#include "vigia/endereco_remoto.h"
#include "vigia/log_vigia.h"
#include "vigia/verificacao.h"
#include "vigia/vigia.h"

const std::array<std::string_view, 4> HOSTS_INTERNOS = {"localhost", "127.0.0.1", platform::LOCAL_PAGES_HOST,
                                                        ajustes::HOST_REMOTO};

const std::array<std::string_view, 2> ESQUEMAS_FORA = {"tel", "mailto"};

const std::string& origem_propria() {
    // A built-in address that does not parse ends the program while its context is built
    // (see ler_endereco_padrao); until then, and for an address without an origin of its
    // own, no blob: address is the application's.
    static const std::string origem = [] {
        auto endereco = platform::parse_url(ENDERECO_PADRAO);
        std::string texto = endereco ? platform::url_origin(*endereco) : std::string();
        return texto == "null" ? std::string() : texto;
    }();
    return origem;
}

DecisaoNavegacao decidir_navegacao(const platform::Url& alvo) {
    if (alvo.scheme == "blob") {
        // A document made by a page of another origin must not take the application's
        // window, which has no address bar to tell whose it is.
        const std::string& propria = origem_propria();
        return !propria.empty() && platform::url_origin(alvo) == propria ? DecisaoNavegacao::permitir
                                                                         : DecisaoNavegacao::recusar;
    }
    for (const std::string_view esquema : ESQUEMAS_FORA) {
        if (alvo.scheme == esquema) {
            return DecisaoNavegacao::abrir_fora;
        }
    }
    if (alvo.scheme != "http" && alvo.scheme != "https") {
        return DecisaoNavegacao::permitir;
    }
    const auto host = platform::url_host_text(alvo);
    if (!host) {
        return DecisaoNavegacao::abrir_fora;
    }
    for (const std::string_view interno : HOSTS_INTERNOS) {
        if (*host == interno) {
            return DecisaoNavegacao::permitir;
        }
    }
    return DecisaoNavegacao::abrir_fora;
}

platform::NavigationFence cerca_navegacao() {
    std::vector<std::string> origens_blob;
    if (!origem_propria().empty()) {
        origens_blob.push_back(origem_propria());
    }
    return platform::NavigationFence{{HOSTS_INTERNOS.begin(), HOSTS_INTERNOS.end()},
                                     {ESQUEMAS_FORA.begin(), ESQUEMAS_FORA.end()},
                                     std::move(origens_blob)};
}

std::string texto_navegacao(const platform::Url& alvo) {
    if (alvo.scheme == "data") {
        return "data:(página de sem conexão)";
    }
    return platform::serialize_url(alvo);
}

bool ao_navegar(const platform::WebviewWindow& webview, const platform::Url& alvo) {
    const platform::AppHandle& app = webview.app();
    log_vigia("navegando: " + texto_navegacao(alvo));
    const DecisaoNavegacao decisao = decidir_navegacao(alvo);
    if (decisao == DecisaoNavegacao::permitir) {
        if (mesma_origem(app, alvo)) {
            marcar_carregando(app, true);
        }
        return true;
    }
    if (decisao == DecisaoNavegacao::recusar) {
        return false;
    }
    // Without the opener service (it is registered before this plug-in, so only a
    // broken build lacks it) the address is dropped; the navigation is cancelled anyway.
    if (auto opener = platform::look_up_shared_state<platform::OpenerService>(app)) {
        [[maybe_unused]] auto aberto = platform::open_with_system_handler(*opener, alvo);
    }
    return false;
}

void ao_carregar_pagina(const platform::WebviewWindow& webview, const platform::PageLoad& carga) {
    if (webview.label() != ROTULO_JANELA_PRINCIPAL || carga.event != platform::PageLoad::Event::finished) {
        return;
    }
    const platform::AppHandle& app = webview.app();
    marcar_carregando(app, false);
    iniciar_vigia(app, ATRASO_APOS_CARGA);
}
