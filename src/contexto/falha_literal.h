// A literal of the program that must parse: its failure ends the building of the context.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include "platform/result.h"

class FalhaLiteral : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where in the program a literal is built, as "src/<file>:<line>:<column>".
inline std::string local_no_programa(std::string_view arquivo, unsigned linha, unsigned coluna) {
    // The build names sources by absolute path; the report names them from the project.
    if (const auto src = arquivo.rfind("/src/"); src != std::string_view::npos) {
        arquivo.remove_prefix(src + 1);
    }
    return std::string(arquivo) + ":" + std::to_string(linha) + ":" + std::to_string(coluna);
}

// The value of a result that has to hold one; otherwise throws with the place of the
// construction (the call site) and the error.
template <class T>
T valor_ou_falha_em(platform::Result<T> resultado, std::string_view arquivo, unsigned linha,
                    unsigned coluna) {
    if (!resultado) {
        throw FalhaLiteral(
            local_no_programa(arquivo, linha, coluna) +
            ": called a result expected to be valid that held an error: " + resultado.error().text);
    }
    return std::move(resultado).value();
}

#if defined(__cpp_lib_source_location)
template <class T>
T valor_ou_falha(platform::Result<T> resultado, std::source_location onde = std::source_location::current()) {
    return valor_ou_falha_em(std::move(resultado), onde.file_name(), onde.line(), onde.column());
}
#else
// The Clang of the fuzz and lint builds has no std::source_location with this library,
// but its builtins give the call site as default arguments.
template <class T>
T valor_ou_falha(platform::Result<T> resultado, const char* arquivo = __builtin_FILE(),
                 unsigned linha = __builtin_LINE(), unsigned coluna = __builtin_COLUMN()) {
    return valor_ou_falha_em(std::move(resultado), arquivo, linha, coluna);
}
#endif
