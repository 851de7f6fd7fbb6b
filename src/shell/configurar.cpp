#include "shell/configurar.h"

#include <cstdio>
#include <cstdlib>

#include "platform/app_context.h"
#include "platform/services.h"
#include "platform/tray.h"
#include "shell/alerta.h"
#include "shell/atualizacao.h"
#include "shell/falha_construcao.h"
#include "shell/janela.h"
#include "vigia/verificacao.h"
#include "vigia/vigia.h"

platform::Result<void> configurar(platform::App& aplicativo) {
    const platform::AppHandle app = platform::copy_app_handle(aplicativo);

    // 1. Start with the operating system, again at every start; the result is not ours.
    auto autostart = servico_obrigatorio<platform::AutostartService>(app, "autostart");
    (void)platform::enable_autostart(*autostart);

    // 2. The first load of the remote page counts as in progress from now on.
    marcar_carregando(app, true);

    // 3. The background flag, compared byte for byte with every argument as given.
    bool em_segundo_plano = false;
    for (const auto& argumento : platform::list_command_line_arguments(app)) {
        if (argumento == BANDEIRA_SEGUNDO_PLANO) {
            em_segundo_plano = true;
            break;
        }
    }
    if (!em_segundo_plano) {
        mostrar_janela(app);
    }

    // 4-6. The tray menu and icon.
    std::vector<platform::MenuItem> itens;
    for (const auto& item : MENU_BANDEJA) {
        auto criado = platform::create_menu_item(app, std::string(item.id), std::string(item.legenda), true, std::nullopt);
        if (!criado) {
            return criado.error();
        }
        itens.push_back(std::move(*criado));
    }
    auto menu = platform::create_menu_with_items(app, std::move(itens));
    if (!menu) {
        return menu.error();
    }
    const auto& icone = platform::app_context(app).default_window_icon;
    if (!icone) {
        falha_de_construcao("ícone padrão da janela");
    }
    platform::TrayIconAttributes bandeja;
    bandeja.icon = *icone;
    bandeja.tooltip = std::string(DICA_BANDEJA);
    bandeja.menu = std::move(*menu);
    bandeja.on_menu_event = ao_evento_menu;
    bandeja.on_icon_event = ao_clique_bandeja;
    if (auto criado = platform::create_tray_icon(std::move(bandeja), app); !criado) {
        return criado.error();
    }

    // 7. Alerts from the page become notifications.
    if (!platform::validate_event_name(EVENTO_ALERTA)) {
        falha_de_construcao("nome de evento válido");
    }
    platform::listen_for_app_event(app, std::string(EVENTO_ALERTA),
                                   [copia = platform::copy_app_handle(app)](const platform::AppEvent& evento) {
                                       ao_alerta(copia, evento);
                                   });

    // 8. The first liveness check, 30 s from now, on a thread of its own.
    auto atraso = platform::start_thread([copia = platform::copy_app_handle(app)] { iniciar_vigia_tarde(copia); });
    if (!atraso) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", atraso.error().text.c_str());
        std::fflush(stderr);
        std::abort();
    }
    platform::detach_thread(*atraso);

    // 9. The once-per-start update check, in the background.
    auto tarefa = platform::start_async_task([copia = platform::copy_app_handle(app)] { verificar_atualizacao(copia); });
    platform::detach_async_task(tarefa);
    return platform::success();
}
