/*
 * Dispatches the program's two page commands: it reads and checks each call's arguments, runs the
 * command body, and answers the page through the call's responder. An argument failure gets a
 * message naming the argument and the command. The bodies return an optional error text, which
 * resposta turns into a success carrying JSON null or a failure carrying the text.
 */
#include "shell/comandos.h"

#include "platform/services.h"
#include "shell/falha_construcao.h"
#include "shell/notif_input.h"
#include "vigia/sinal.h"

namespace {

platform::CommandReply erro_de_argumento(std::string_view chave, std::string_view comando, const std::string& razao) {
    // Gives, for example, "invalid args `endereco` for command `velto_vivo`: " followed by the
    // reader's reason.
    return {false, platform::error_text_to_json("invalid args `" + std::string(chave) + "` for command `" +
                                                std::string(comando) + "`: " + razao)};
}

platform::CommandReply resposta(const std::optional<std::string>& erro) {
    if (erro) {
        return {false, platform::error_text_to_json(*erro)};
    }
    return {true, platform::Json(nullptr)};
}

}  // namespace

std::optional<std::string> velto_vivo(const platform::AppHandle& app, const std::string& endereco) {
    // Only a parsable address of the remote origin is recorded; the reply is the same.
    registrar_sinal(app, endereco);
    return std::nullopt;
}

std::optional<std::string> mostrar_notificacao(const platform::AppHandle& app, const NotifInput& input) {
    // A missing notification service stops the program; a failed show is returned to the page as
    // error text rather than dropped.
    auto servico = servico_obrigatorio<platform::NotificationService>(app, "notification");
    platform::Notification notificacao = platform::prepare_notification(servico);
    notificacao.title = input.title;
    notificacao.body = input.body;
    if (auto mostrada = platform::show_notification(notificacao); !mostrada) {
        return mostrada.error().text;
    }
    return std::nullopt;
}

bool despachar_comandos(platform::CommandCall& chamada) {
    const std::string& nome = chamada.name;
    // Each matched branch calls reply_to_page_command exactly once on every path before it returns
    // true, including when the arguments are bad.
    if (nome == COMANDO_VIVO) {
        const platform::AppHandle app = platform::read_app_handle_argument(chamada);
        auto endereco = platform::read_text_argument(nome, "endereco", chamada.arguments);
        if (!endereco) {
            platform::reply_to_page_command(chamada.responder, erro_de_argumento("endereco", nome, endereco.error().text));
            return true;
        }
        platform::reply_to_page_command(chamada.responder, resposta(velto_vivo(app, *endereco)));
        return true;
    }
    if (nome == COMANDO_NOTIFICACAO) {
        const platform::AppHandle app = platform::read_app_handle_argument(chamada);
        auto valor = platform::find_command_argument(nome, "input", chamada.arguments);
        if (!valor) {
            platform::reply_to_page_command(chamada.responder, erro_de_argumento("input", nome, valor.error().text));
            return true;
        }
        // Two stages can fail here: the argument "input" may be absent, or its value may not form
        // a NotifInput. Both failures are reported under the key "input".
        auto input = ler_notif_input(**valor);
        if (!input) {
            platform::reply_to_page_command(chamada.responder, erro_de_argumento("input", nome, input.error().text));
            return true;
        }
        platform::reply_to_page_command(chamada.responder, resposta(mostrar_notificacao(app, *input)));
        return true;
    }
    return false;
}
