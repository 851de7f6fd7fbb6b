// A literal of the program that must parse: its failure ends the building of the context.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/result.h"

class FalhaLiteral : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of a result that has to hold one; otherwise throws with the error.
template <class T>
T valor_ou_falha(platform::Result<T> resultado) {
    if (!resultado) {
        throw FalhaLiteral("called a result expected to be valid that held an error: " + resultado.error().text);
    }
    return std::move(resultado).value();
}
