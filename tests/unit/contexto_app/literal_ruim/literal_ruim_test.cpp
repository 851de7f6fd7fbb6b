/*
 * Checks that assembling the context from a base-address literal that does not parse throws
 * FalhaLiteral. The message must start with the source file and line of the parse_url call, then
 * the column, then a fixed message followed by the parser's own error. linha_com finds that line
 * by its text, so the test follows edits to the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "contexto/contexto_app.h"
#include "contexto/falha_literal.h"

namespace {

// The line of `arquivo` (from the project's folder) that holds `texto`; 0 for none.
int linha_com(const std::string& arquivo, const std::string& texto) {
    // VELTO_SOURCE_DIR gives the project folder. If the file cannot be opened, getline reads
    // nothing and the result is 0.
    std::ifstream entrada(std::string(VELTO_SOURCE_DIR) + "/" + arquivo);
    std::string linha;
    for (int n = 1; std::getline(entrada, linha); ++n) {
        if (linha.find(texto) != std::string::npos) {
            return n;
        }
    }
    return 0;
}

TEST(LiteralRuim, ABaseAddressWithoutSchemeStopsTheAssemblyNamingWhereItIsBuilt) {
    const int linha = linha_com("src/contexto/configuracao.cpp", "parse_url(ajustes::ENDERECO_BASE)");
    ASSERT_GT(linha, 0) << "the construction of endereco_base was not found";
    try {
        (void)montar_contexto(RecursosEmbutidos{});
        FAIL() << "the context was built from a literal that does not parse";
    } catch (const FalhaLiteral& falha) {
        const std::string texto = falha.what();
        const std::string local = "src/contexto/configuracao.cpp:" + std::to_string(linha) + ":";
        // rfind at position 0 returns 0 only when the text starts with "file:line:".
        EXPECT_EQ(texto.rfind(local, 0), 0u) << texto;
        const std::string mensagem = ": called a result expected to be valid that held an error: ";
        const auto inicio = texto.find(mensagem);
        ASSERT_NE(inicio, std::string::npos) << texto;
        // Between the place and the message only the column; the parser's own error follows.
        EXPECT_GT(inicio, local.size()) << texto;
        // Only digits may lie between "file:line:" and the fixed message; that is, the column.
        EXPECT_EQ(texto.find_first_not_of("0123456789", local.size()), inicio) << texto;
        // Something must follow the fixed message: the parser's error text.
        EXPECT_GT(texto.size(), inicio + mensagem.size()) << texto;
    }
}

}  // namespace
