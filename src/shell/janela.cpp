/*
 * Handles the main window and the tray by showing or hiding the window labelled
 * ROTULO_JANELA_PRINCIPAL. It acts on close requests, tray clicks, tray menu items and a second
 * start of the program. The paths that bring the window up also call iniciar_vigia with
 * ATRASO_APOS_MOSTRAR, except the reload item, which calls recarregar instead.
 */
#include "shell/janela.h"

#include "vigia/verificacao.h"
#include "vigia/vigia.h"

void mostrar_janela(const platform::AppHandle& app) {
    auto janela = platform::find_webview_window(app, ROTULO_JANELA_PRINCIPAL);
    // If no window has that label, nothing happens.
    if (!janela) {
        return;
    }
    // Each runs whatever the one before did; failures are not the user's business.
    (void)platform::show_window(*janela);
    (void)platform::restore_minimized_window(*janela);
    (void)platform::focus_window(*janela);
}

void ao_evento_janela(const platform::WebviewWindow& janela, platform::WindowEvent& evento) {
    if (evento.kind != platform::WindowEvent::Kind::close_requested || evento.close == nullptr) {
        return;
    }
    // Closing only hides: the program lives on in the tray.
    platform::cancel_window_close(*evento.close);
    (void)platform::hide_window(janela);
}

void ao_segunda_instancia(const platform::AppHandle& app, std::vector<std::string> /*argumentos*/,
                          std::string /*pasta*/) {
    mostrar_janela(app);
    iniciar_vigia(app, ATRASO_APOS_MOSTRAR);
}

void ao_evento_menu(const platform::AppHandle& app, const platform::MenuEvent& evento) {
    // These ids match the ones built from MENU_BANDEJA; an unknown id is ignored.
    if (evento.id == "show") {
        mostrar_janela(app);
        iniciar_vigia(app, ATRASO_APOS_MOSTRAR);
    } else if (evento.id == "reload") {
        mostrar_janela(app);
        recarregar(app);
    } else if (evento.id == "quit") {
        platform::exit_application(app, 0);
    }
}

void ao_clique_bandeja(const platform::TrayIcon& icone, const platform::TrayIconEvent& evento) {
    using Evento = platform::TrayIconEvent;
    // Only a left-button click in its up state acts; every other tray event is ignored.
    if (evento.kind != Evento::Kind::click || evento.button != Evento::Button::left ||
        evento.state != Evento::State::up) {
        return;
    }
    const auto& app = icone.app();
    auto janela = platform::find_webview_window(app, ROTULO_JANELA_PRINCIPAL);
    if (!janela) {
        return;
    }
    auto visivel = platform::query_window_visibility(*janela);
    // A visible window is hidden, so repeated left clicks toggle it.
    if (visivel && *visivel) {
        (void)platform::hide_window(*janela);
        return;
    }
    // Not visible, or the question failed: bring it up.
    mostrar_janela(app);
    iniciar_vigia(app, ATRASO_APOS_MOSTRAR);
}
