/*
 * Assembles the application before the event loop. It registers a shared Vigia, adds the plug-ins
 * and hooks, then builds the app context on a separate thread with an 8 MiB stack and waits for
 * it. That thread is marked with AbortaSemMemoria, so an allocation failure there aborts instead
 * of throwing. Other start-up failures become an error message, which run prints to standard error
 * before exiting with STATUS_FALHA_INICIO.
 */
#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "assets/textos.h"
#include "contexto/contexto_app.h"
#include "contexto/falta_memoria.h"
#include "platform/services.h"
#include "shell/comandos.h"
#include "shell/configurar.h"
#include "shell/janela.h"
#include "vigia/casca.h"
#include "vigia/vigia.h"

namespace {

// The body of the context thread. A failed allocation there ends the process at once
// with its report and an abort.
ContextoApp criar_contexto(RecursosEmbutidos recursos) {
    // The guard lives until montar_contexto has returned its value, so the whole construction runs
    // marked.
    const AbortaSemMemoria sem_memoria;
    return montar_contexto(recursos);
}

}  // namespace

platform::Result<platform::App> construir_aplicativo() {
    auto builder = platform::create_app_builder();
    platform::register_shared_state<Vigia>(builder, std::make_shared<Vigia>());

    platform::add_plugin(builder, platform::prepare_single_instance_plugin(ao_segunda_instancia));
    platform::add_plugin(builder, platform::prepare_notification_plugin());
    platform::add_plugin(builder, platform::prepare_opener_plugin());
    auto casca = platform::create_plugin_builder(std::string(NOME_PLUGIN_CASCA));
    platform::set_plugin_init_script(casca, std::string(assets::SCRIPT_CASCA), platform::InitScriptKind::main_frame);
    platform::set_navigation_hook(casca, ao_navegar);
    platform::set_navigation_fence(casca, cerca_navegacao());
    platform::set_page_load_hook(casca, ao_carregar_pagina);
    platform::add_plugin(builder, platform::finish_plugin(std::move(casca)));
    platform::add_plugin(builder, platform::prepare_updater_plugin());
    platform::add_plugin(builder, platform::prepare_autostart_plugin(0, {std::string(BANDEIRA_SEGUNDO_PLANO)}));

    platform::set_command_handler(builder, despachar_comandos);
    platform::set_setup_hook(builder, configurar);
    platform::add_window_event_handler(builder, ao_evento_janela);

    auto recursos = std::make_shared<RecursosEmbutidos>();
    // Both values are shared with the thread's lambda. The optional stays empty unless the body
    // finished its assignment, and that is checked after the join.
    auto contexto = std::make_shared<std::optional<ContextoApp>>();
    auto thread = platform::start_thread([recursos, contexto] { *contexto = criar_contexto(*recursos); },
                                         platform::ThreadOptions{"contexto", PILHA_CONTEXTO});
    if (!thread) {
        // PILHA_CONTEXTO is 8 * 1024 * 1024 bytes, which is the 8MiB that the message names.
        return platform::Error{"unable to create thread with 8MiB stack: " + thread.error().text};
    }
    if (auto joined = platform::wait_for_thread(*thread); !joined || !*contexto) {
        // A failed join puts its own text on the line above the fixed message. An empty context
        // alone gives just the fixed message.
        std::string relato = joined ? std::string() : joined.error().text + "\n";
        return platform::Error{relato + "falha ao montar o contexto do aplicativo"};
    }

    // The context thread has been joined, so moving the context out cannot race with it.
    auto app = platform::build_application(std::move(builder), std::move(**contexto));
    if (!app) {
        return platform::Error{"Erro ao iniciar o Velto: " + app.error().text};
    }
    return app;
}

void run() {
    auto app = construir_aplicativo();
    if (!app) {
        // A missing standard error drops the text; the status stays the same.
        std::fprintf(stderr, "%s\n", app.error().text.c_str());
        std::fflush(stderr);
        // The process ends here with status 101, so run never returns, as declared.
        std::exit(STATUS_FALHA_INICIO);
    }
    platform::run_event_loop(*app);
}
