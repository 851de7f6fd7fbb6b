/*
 * These tests check that ler_alerta takes titulo and corpo from a JSON object only when they are
 * strings. An absent or non-string title falls back to "Velto" and a body to "". They also check
 * the update notification bodies that carry the offered version.
 */
#include "shell/alerta.h"

#include <gtest/gtest.h>

#include "shell/atualizacao.h"

namespace {

struct Caso {
    const char* payload;
    const char* titulo;
    const char* corpo;
};

// An empty string title is kept, since only absent or non-string members fall back. Keys match by
// exact case and only at the top level. A payload that is not an object, or not JSON at all, gives
// both fallbacks.
TEST(Alerta, TakesStringMembersAndFallsBackOtherwise) {
    const Caso casos[] = {
        {R"({"titulo":"A","corpo":"B"})", "A", "B"},
        {R"({"corpo":"B"})", "Velto", "B"},
        {R"({"titulo":"","corpo":"B"})", "", "B"},
        {R"({"titulo":5,"corpo":true})", "Velto", ""},
        {R"({"titulo":null,"corpo":["x"]})", "Velto", ""},
        {R"({"titulo":{"titulo":"A"},"corpo":{}})", "Velto", ""},
        {R"({"Titulo":"A","CORPO":"B"})", "Velto", ""},
        {R"({"x":{"titulo":"A"}})", "Velto", ""},
        {R"("texto")", "Velto", ""},
        {R"(42)", "Velto", ""},
        {R"(["A","B"])", "Velto", ""},
        {R"(true)", "Velto", ""},
        {R"(null)", "Velto", ""},
        {R"(não é json)", "Velto", ""},
        {"", "Velto", ""},
    };
    for (const auto& c : casos) {
        Alerta a = ler_alerta(c.payload);
        EXPECT_EQ(a.titulo, c.titulo) << c.payload;
        EXPECT_EQ(a.corpo, c.corpo) << c.payload;
    }
}

TEST(Atualizacao, NotificationBodiesCarryTheOfferedVersion) {
    EXPECT_EQ(corpo_atualizacao_disponivel("0.3.0"), "v0.3.0 dispon\u00edvel. Baixando em segundo plano\u2026");
    EXPECT_EQ(corpo_atualizacao_instalada("0.3.0"), "v0.3.0 instalado. Reinicie o Velto para usar.");
    // Only the two titles' lengths are pinned here, not their text.
    EXPECT_EQ(TITULO_ATUALIZACAO.size(), 19u);
    EXPECT_EQ(TITULO_ATUALIZADO.size(), 18u);
}

}  // namespace
