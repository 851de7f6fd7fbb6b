// The application event "tarvo:alerta": each emission becomes one desktop notification.
#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"

struct Alerta {
    std::string titulo;
    std::string corpo;
};

// The title and body of an alert payload: "titulo" and "corpo" when they are JSON strings;
// otherwise "Velto" and the empty text. A payload that is not JSON counts as null.
Alerta ler_alerta(std::string_view payload);

void ao_alerta(const platform::AppHandle& app, const platform::AppEvent& evento);
