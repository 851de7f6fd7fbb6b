#include <gtest/gtest.h>

#include "contexto/contexto_app.h"
#include "contexto/falha_literal.h"

TEST(LiteralRuim, ABaseAddressWithoutSchemeStopsTheAssembly) {
    try {
        (void)montar_contexto(RecursosEmbutidos{});
        FAIL() << "the context was built from a literal that does not parse";
    } catch (const FalhaLiteral& falha) {
        std::string texto = falha.what();
        EXPECT_NE(texto.find("held an error: "), std::string::npos) << texto;
        // The parser's own error follows.
        EXPECT_GT(texto.size(), texto.find("held an error: ") + 15) << texto;
    }
}
