/*
 * Tests the no-connection page: the template asset with its {SEGUNDOS} and {DESTINO} placeholders,
 * the helpers substituir_todos, escapar_html and codificar_percentual, montar_pagina_sem_conexao,
 * which fills the template with the countdown and the HTML-escaped target, and
 * montar_url_sem_conexao, which percent-encodes that page behind PREFIXO_URL_DADOS. The last test
 * decodes the URL body with a local helper and compares it with the page built for the same
 * inputs. It then round-trips the URL through platform::parse_url and serialize_url, so the page
 * and the URL are checked against each other.
 */
#include "vigia/sem_conexao.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "assets/textos.h"
#include "platform/url/url.h"

namespace {

// Counts non-overlapping matches, because each search resumes at the end of the previous match:
// "aa" in "aaa" counts 1.
std::size_t contar(std::string_view texto, std::string_view parte) {
    std::size_t n = 0;
    for (auto i = texto.find(parte); i != std::string_view::npos; i = texto.find(parte, i + parte.size())) {
        ++n;
    }
    return n;
}

// Undoes codificar_percentual, to check that the data URL carries the page unchanged.
std::string decodificar_percentual(std::string_view texto) {
    // Reads only digits and uppercase hex letters, which is all codificar_percentual writes.
    auto valor = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // A '%' without two bytes after it is copied as a literal character.
        if (texto[i] == '%' && i + 2 < texto.size()) {
            bytes.push_back(static_cast<char>(valor(texto[i + 1]) * 16 + valor(texto[i + 2])));
            i += 2;
        } else {
            bytes.push_back(texto[i]);
        }
    }
    return bytes;
}

TEST(ModeloSemConexao, HoldsThePageWithItsPlaceholders) {
    const std::string_view modelo = assets::PAGINA_SEM_CONEXAO;
    // Pins the template's exact length, so any edit to it shows up here; the size check in the
    // next test builds on this length.
    EXPECT_EQ(modelo.size(), 1569u);
    // One {SEGUNDOS} sits in the visible countdown and the other feeds the script.
    EXPECT_EQ(contar(modelo, "{SEGUNDOS}"), 2u);
    EXPECT_EQ(contar(modelo, "{DESTINO}"), 1u);
    EXPECT_EQ(contar(modelo, "<script"), 1u);
    // The template must contain no carriage returns, only bare newlines.
    EXPECT_EQ(modelo.find("\r"), std::string_view::npos);
    // The texts and rules the page is made of, as they stand in it.
    const char* partes[] = {
        "<html lang=\"pt-BR\">",
        "<meta charset=\"utf-8\">",
        "content=\"width=device-width,initial-scale=1\"",
        "<title>Velto</title>",
        "color-scheme:light dark",
        "--bg:#f2f2f7",
        "--card:#fff",
        "--txt:#111114",
        "--txt2:rgba(60,60,67,.78)",
        "--acc:#D97757",
        "prefers-color-scheme:dark",
        "--bg:#000",
        "--card:#1c1c1e",
        "--txt:#fff",
        "--txt2:rgba(235,235,245,.68)",
        "html,body{height:100%;margin:0}",
        "background:var(--bg);color:var(--txt)",
        "display:grid;place-items:center;padding:16px;box-sizing:border-box",
        "main{background:var(--card);border-radius:14px;padding:28px 30px;max-width:430px;width:100%;"
        "box-sizing:border-box}",
        ".marca{display:flex;align-items:center;gap:8px;font-weight:700;margin-bottom:16px}",
        ".marca i{width:10px;height:10px;border-radius:50%;background:var(--acc)}",
        "h1{font-size:19px;line-height:1.3;margin:0 0 6px}",
        "p{margin:0 0 18px;color:var(--txt2)}",
        "a{display:inline-block;background:var(--acc);color:#fff;text-decoration:none;font-weight:600;"
        "padding:9px 18px;border-radius:9px}",
        "a:focus-visible{outline:2px solid var(--acc);outline-offset:3px}",
        "<div class=\"marca\"><i></i>Velto</div>",
        "<h1>Sem conexão com o Velto</h1>",
        "<p>Este computador não conseguiu falar com o Velto agora. Confira a internet: o Velto tenta de novo "
        "sozinho em <b id=\"s\">{SEGUNDOS}</b> s.</p>",
        "<a href=\"{DESTINO}\">Tentar agora</a>",
    };
    // The streamed fragment names the piece that is missing when a check fails.
    for (const char* parte : partes) {
        EXPECT_NE(modelo.find(parte), std::string_view::npos) << parte;
    }
    // The card comes before the one script, at the end of the body.
    EXPECT_LT(modelo.find("</main>"), modelo.find("<script"));
    EXPECT_LT(modelo.find("</script>"), modelo.find("</body>"));
}

// "aaa" with "aa" gives "Xa" because the search restarts after the replaced match, and "a" to "aa"
// ends because inserted text is never searched again; an empty target leaves the text as it is.
TEST(SubstituirTodos, ReplacesLeftToRightWithoutLookingAtWhatItPutIn) {
    struct Caso {
        const char* texto;
        const char* alvo;
        const char* por;
        const char* esperado;
    };
    const Caso casos[] = {
        {"a{X}b{X}c", "{X}", "1", "a1b1c"},
        {"aaa", "aa", "X", "Xa"},
        {"a", "a", "aa", "aa"},
        {"{X}", "{X}", "{X}{X}", "{X}{X}"},
        {"nada aqui", "{X}", "1", "nada aqui"},
        {"", "{X}", "1", ""},
        {"abc", "", "1", "abc"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(substituir_todos(caso.texto, caso.alvo, caso.por), caso.esperado) << caso.texto;
    }
}

// If '&' were escaped after '"', the "&quot;" just written would become "&amp;quot;"; the last
// case pins this order. Apostrophes pass through unchanged.
TEST(EscaparHtml, EscapesAmpersandsFirstAndLeavesApostrophes) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    const Caso casos[] = {
        {"https://velto.tarvo.example/#a&b", "https://velto.tarvo.example/#a&amp;b"},
        {"\"", "&quot;"},
        {"<>", "&lt;&gt;"},
        {"'", "'"},
        // Entities already in the text are escaped like any other ampersand.
        {"&quot;&lt;", "&amp;quot;&amp;lt;"},
        {"&\"<>", "&amp;&quot;&lt;&gt;"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(escapar_html(caso.texto), caso.esperado) << caso.texto;
    }
}

// Only A–Z, a–z, 0–9 and "-._~" pass through; every other byte, including NUL and bytes from 0x80
// up, becomes %XX in uppercase, so the two UTF-8 bytes of "ã" give "%C3%A3".
TEST(CodificarPercentual, KeepsOnlyTheUnreservedBytes) {
    struct Caso {
        std::string bytes;
        const char* esperado;
    };
    const Caso casos[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"ã", "%C3%A3"},
        {" \n\"#%<>{}", "%20%0A%22%23%25%3C%3E%7B%7D"},
        {"/?&=+:;,'!*()@", "%2F%3F%26%3D%2B%3A%3B%2C%27%21%2A%28%29%40"},
        {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(codificar_percentual(caso.bytes), caso.esperado) << caso.bytes;
    }
}

TEST(PaginaSemConexao, PutsTheCountdownInBothPlacesAndTheEscapedTargetInTheLink) {
    const std::string pagina = montar_pagina_sem_conexao(10, "https://velto.tarvo.example/painel#a&b");
    // The final size works out as the template length, minus 2×10 for the two "{SEGUNDOS}", plus
    // 2×2 for "10", minus 9 for "{DESTINO}", plus the length of the escaped target.
    EXPECT_EQ(contar(pagina, "{SEGUNDOS}"), 0u);
    EXPECT_EQ(contar(pagina, "{DESTINO}"), 0u);
    EXPECT_NE(pagina.find("<b id=\"s\">10</b>"), std::string::npos);
    // "=10;" is the script's copy of the countdown.
    EXPECT_NE(pagina.find("=10;"), std::string::npos);
    EXPECT_NE(pagina.find("<a href=\"https://velto.tarvo.example/painel#a&amp;b\">Tentar agora</a>"),
              std::string::npos);
    // Everything else is the template as it is.
    EXPECT_EQ(pagina.size(), assets::PAGINA_SEM_CONEXAO.size() - 2 * 10 + 2 * 2 - 9 +
                                 std::string_view("https://velto.tarvo.example/painel#a&amp;b").size());
}

TEST(PaginaSemConexao, WritesTheSecondsAsPlainDigits) {
    struct Caso {
        std::uint64_t segundos;
        const char* texto;
    };
    const Caso casos[] = {{0, "0"},
                          {10, "10"},
                          {120, "120"},
                          {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}};
    for (const auto& caso : casos) {
        const std::string pagina = montar_pagina_sem_conexao(caso.segundos, "https://velto.tarvo.example/");
        EXPECT_NE(pagina.find(std::string("<b id=\"s\">") + caso.texto + "</b>"), std::string::npos);
        // Each case is compared with its count in the template, since short digit strings such as
        // "0" already occur there. The maximum 64-bit value gives 20 digits with no separators.
        EXPECT_EQ(contar(pagina, caso.texto), contar(assets::PAGINA_SEM_CONEXAO, caso.texto) + 2)
            << caso.texto;
    }
}

TEST(PaginaSemConexao, ATargetHoldingThePlaceholderTextsKeepsThem) {
    // The fragment keeps "{" and "}" when the URL is serialised.
    const std::string destino = "https://velto.tarvo.example/#{SEGUNDOS}{DESTINO}";
    const std::string pagina = montar_pagina_sem_conexao(20, destino);
    EXPECT_NE(pagina.find("href=\"" + destino + "\""), std::string::npos);
    // One match each, coming only from the href, shows that placeholder text carried in by the
    // target is not filled in.
    EXPECT_EQ(contar(pagina, "{SEGUNDOS}"), 1u);
    EXPECT_EQ(contar(pagina, "{DESTINO}"), 1u);
}

TEST(UrlSemConexao, IsADataUrlOfThePageWithNothingLeftUnencoded) {
    const std::string destino = "https://velto.tarvo.example/tarefas#a&b";
    const std::string url = montar_url_sem_conexao(40, destino);
    // rfind at position 0 checks that the URL begins with the prefix.
    ASSERT_EQ(url.rfind(PREFIXO_URL_DADOS, 0), 0u);
    const std::string_view corpo = std::string_view(url).substr(PREFIXO_URL_DADOS.size());
    for (const char c : corpo) {
        const auto b = static_cast<unsigned char>(c);
        // '#' would start a fragment and cut the page short, and spaces, quotes, angle brackets,
        // braces and newlines must not reach the URL raw.
        EXPECT_TRUE(b < 0x80 && b != ' ' && b != '<' && b != '>' && b != '{' && b != '}' && b != '"' &&
                    b != '\n' && b != '#')
            << "byte " << static_cast<int>(b);
    }
    // The page is encoded byte by byte from its UTF-8, so "ã" appears as %C3%A3.
    EXPECT_NE(corpo.find("Sem%20conex%C3%A3o%20com%20o%20Velto"), std::string_view::npos);
    EXPECT_EQ(decodificar_percentual(corpo), montar_pagina_sem_conexao(40, destino));

    auto lida = platform::parse_url(url);
    ASSERT_TRUE(lida.ok()) << lida.error().text;
    EXPECT_EQ(lida->scheme, "data");
    // The parser keeps the text as it is, so the web view gets exactly these bytes.
    EXPECT_EQ(platform::serialize_url(*lida), url);
}

}  // namespace
