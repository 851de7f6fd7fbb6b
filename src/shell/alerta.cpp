/*
 * Turns the payload of an alert event into a title and a body, and shows them as one desktop
 * notification.
 */
#include "shell/alerta.h"

#include "platform/json.h"
#include "platform/services.h"
#include "shell/falha_construcao.h"

Alerta ler_alerta(std::string_view payload) {
    auto lido = platform::parse_json_value(payload);
    // A payload that fails to parse becomes JSON null, so the defaults below stay in place.
    platform::Json valor = lido ? std::move(*lido) : platform::Json(nullptr);
    Alerta alerta{"Velto", ""};
    if (const auto* titulo = platform::get_json_object_field(valor, "titulo"); titulo && titulo->is_string()) {
        alerta.titulo = titulo->get<std::string>();
    }
    if (const auto* corpo = platform::get_json_object_field(valor, "corpo"); corpo && corpo->is_string()) {
        alerta.corpo = corpo->get<std::string>();
    }
    return alerta;
}

void ao_alerta(const platform::AppHandle& app, const platform::AppEvent& evento) {
    Alerta alerta = ler_alerta(evento.payload);
    // A missing notification service stops the program; a failure to show the notification is
    // discarded and reported nowhere.
    auto servico = servico_obrigatorio<platform::NotificationService>(app, "notification");
    platform::Notification notificacao = platform::prepare_notification(servico);
    notificacao.title = std::move(alerta.titulo);
    notificacao.body = std::move(alerta.corpo);
    (void)platform::show_notification(notificacao);
}
