/*
 * Reads a NotifInput from the JSON value of a page command, either as a four-element array in the
 * order title, body, tarefaId, tipo or as an object keyed by those names. Both forms pass each
 * value to ler_campo. That relies on Campo and NOMES sharing one order, so that an index converts
 * to a field.
 */
#include "shell/notif_input.h"

#include <array>

#include "platform/bridge.h"

namespace {

constexpr std::string_view ESPERA_TEXTO = "a string";

enum class Campo { title, body, tarefaId, tipo };
constexpr std::array<std::string_view, 4> NOMES = {"title", "body", "tarefaId", "tipo"};

// Reads one field's value into the record; nothing on success, else the error.
std::optional<platform::Error> ler_campo(NotifInput& registro, Campo campo, const platform::Json& valor) {
    // Only tarefaId may be null, which clears it; every other value must be a string.
    if (campo == Campo::tarefaId && valor.is_null()) {
        registro.tarefaId.reset();
        return std::nullopt;
    }
    if (!valor.is_string()) {
        return platform::Error{platform::invalid_type_error(valor, ESPERA_TEXTO)};
    }
    std::string texto = valor.get<std::string>();
    switch (campo) {
        case Campo::title: registro.title = std::move(texto); break;
        case Campo::body: registro.body = std::move(texto); break;
        case Campo::tarefaId: registro.tarefaId = std::move(texto); break;
        case Campo::tipo: registro.tipo = std::move(texto); break;
    }
    return std::nullopt;
}

platform::Result<NotifInput> ler_de_lista(const platform::Json& lista) {
    NotifInput registro;
    for (std::size_t i = 0; i < NOMES.size(); ++i) {
        // A short array fails at the first missing index: ["a","b"] reads title and body, then
        // reports length 2.
        if (lista.size() == i) {
            return platform::Error{platform::invalid_length_error(i, "struct NotifInput with 4 elements")};
        }
        if (auto erro = ler_campo(registro, static_cast<Campo>(i), lista[i])) {
            return *erro;
        }
    }
    // Extra elements are reported only after all four fields have read well, and the error carries
    // the array's full length.
    if (lista.size() > NOMES.size()) {
        return platform::Error{platform::invalid_length_error(lista.size(), "fewer elements in array")};
    }
    return registro;
}

platform::Result<NotifInput> ler_de_objeto(const platform::Json& objeto) {
    NotifInput registro;
    std::array<bool, 4> visto{};
    // The members come in ascending byte order of their keys.
    for (const auto& [chave, valor] : objeto.items()) {
        // Keys outside NOMES match nothing and are ignored.
        for (std::size_t i = 0; i < NOMES.size(); ++i) {
            if (chave != NOMES[i]) {
                continue;
            }
            if (visto[i]) {
                return platform::Error{platform::duplicate_field_error(NOMES[i])};
            }
            visto[i] = true;
            if (auto erro = ler_campo(registro, static_cast<Campo>(i), valor)) {
                return *erro;
            }
        }
    }
    // tarefaId may be absent, in which case it keeps its constructed value. Of title, body and
    // tipo, checked in that order, the first one missing is the one reported.
    for (Campo obrigatorio : {Campo::title, Campo::body, Campo::tipo}) {
        if (!visto[static_cast<std::size_t>(obrigatorio)]) {
            return platform::Error{platform::missing_field_error(NOMES[static_cast<std::size_t>(obrigatorio)])};
        }
    }
    return registro;
}

}  // namespace

platform::Result<NotifInput> ler_notif_input(const platform::Json& valor) {
    if (valor.is_array()) {
        return ler_de_lista(valor);
    }
    if (valor.is_object()) {
        return ler_de_objeto(valor);
    }
    return platform::Error{platform::invalid_type_error(valor, "struct NotifInput")};
}
