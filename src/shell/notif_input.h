// The argument of the page command "mostrar_notificacao".
#pragma once

#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/result.h"

struct NotifInput {
    std::string title;
    std::string body;
    std::optional<std::string> tarefaId;  // NOLINT(readability-identifier-naming): the page's key
    std::string tipo;
};

// Reads a NotifInput from an object (members in key order) or from an array of its four
// fields; the error texts are the JSON reader's.
platform::Result<NotifInput> ler_notif_input(const platform::Json& valor);
