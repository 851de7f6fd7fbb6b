#include "shell/atualizacao.h"

#include <cstdio>

#include "platform/services.h"
#include "platform/updater_service.h"

namespace {

void notificar(const platform::AppHandle& app, std::string_view titulo, std::string corpo) {
    auto servico = platform::look_up_shared_state<platform::NotificationService>(app);
    if (!servico) {
        // The rest of the program runs on.
        std::fprintf(stderr, "serviço ausente: notification\n");
        return;
    }
    platform::Notification notificacao = platform::prepare_notification(servico);
    notificacao.title = std::string(titulo);
    notificacao.body = std::move(corpo);
    (void)platform::show_notification(notificacao);
}

}  // namespace

std::string corpo_atualizacao_disponivel(std::string_view versao) {
    return "v" + std::string(versao) + " disponível. Baixando em segundo plano\u2026";
}

std::string corpo_atualizacao_instalada(std::string_view versao) {
    return "v" + std::string(versao) + " instalado. Reinicie o Velto para usar.";
}

void verificar_atualizacao(const platform::AppHandle& app) {
    auto atualizador = platform::obtain_updater(app);
    if (!atualizador) {
        return;
    }
    auto oferta = platform::check_for_update(*atualizador);
    if (!oferta || !*oferta) {
        return;
    }
    const std::string versao = (*oferta)->version;
    notificar(app, TITULO_ATUALIZACAO, corpo_atualizacao_disponivel(versao));

    auto pacote = platform::download_update(
        *atualizador, **oferta, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!pacote) {
        return;
    }
    if (auto instalado = platform::install_update(*atualizador, *pacote); !instalado) {
        return;
    }
    notificar(app, TITULO_ATUALIZADO, corpo_atualizacao_instalada(versao));
}
