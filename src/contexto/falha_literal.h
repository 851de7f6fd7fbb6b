// A literal of the program that must parse: its failure ends the building of the context.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

class FalhaLiteral : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where in the program a literal is built, as "src/<file>:<line>:<column>".
inline std::string local_no_programa(const std::source_location& onde) {
    std::string_view arquivo = onde.file_name();
    // The build names sources by absolute path; the report names them from the project.
    if (const auto src = arquivo.rfind("/src/"); src != std::string_view::npos) {
        arquivo.remove_prefix(src + 1);
    }
    return std::string(arquivo) + ":" + std::to_string(onde.line()) + ":" + std::to_string(onde.column());
}

// The value of a result that has to hold one; otherwise throws with the place of the
// construction and the error.
template <class T>
T valor_ou_falha(platform::Result<T> resultado, std::source_location onde = std::source_location::current()) {
    if (!resultado) {
        throw FalhaLiteral(
            local_no_programa(onde) +
            ": called a result expected to be valid that held an error: " + resultado.error().text);
    }
    return std::move(resultado).value();
}
