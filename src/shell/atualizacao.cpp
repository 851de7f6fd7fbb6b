#include "shell/atualizacao.h"

#include "platform/services.h"
#include "platform/updater_service.h"
#include "shell/falha_construcao.h"

namespace {

// Shows one notification; false, after the message naming the service, when the
// notification service is missing: the task stops there and the rest of the program
// runs on.
bool notificar(const platform::AppHandle& app, std::string_view titulo, std::string corpo) {
    auto servico = platform::look_up_shared_state<platform::NotificationService>(app);
    if (!servico) {
        relatar_servico_ausente("notification");
        return false;
    }
    platform::Notification notificacao = platform::prepare_notification(servico);
    notificacao.title = std::string(titulo);
    notificacao.body = std::move(corpo);
    (void)platform::show_notification(notificacao);
    return true;
}

}  // namespace

std::string corpo_atualizacao_disponivel(std::string_view versao) {
    return 'v' + std::string(versao) + " disponível. Baixando em segundo plano\u2026";
}

std::string corpo_atualizacao_instalada(std::string_view versao) {
    return 'v' + std::string(versao) + " instalado. Reinicie o Velto para usar.";
}

void verificar_atualizacao(const platform::AppHandle& app) {
    if (!platform::look_up_shared_state<platform::UpdaterService>(app)) {
        relatar_servico_ausente("updater");
        return;
    }
    auto atualizador = platform::obtain_updater(app);
    if (!atualizador) {
        return;
    }
    // Also an error when this user cannot replace the program file: then nothing is
    // offered, and nothing is shown.
    auto oferta = platform::check_for_update(*atualizador);
    if (!oferta || !*oferta) {
        return;
    }
    const std::string versao = (*oferta)->version;
    if (!notificar(app, TITULO_ATUALIZACAO, corpo_atualizacao_disponivel(versao))) {
        return;
    }

    auto pacote = platform::download_update(
        *atualizador, **oferta, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!pacote) {
        return;
    }
    if (auto instalado = platform::install_update(*atualizador, *pacote); !instalado) {
        return;
    }
    (void)notificar(app, TITULO_ATUALIZADO, corpo_atualizacao_instalada(versao));
}
