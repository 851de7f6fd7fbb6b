/*
 * Fills the offline template by plain text substitution, HTML-escapes the target address,
 * percent-encodes the whole page into a data URL and navigates the main window to it. The target
 * comes from destino(), so the page links to the last address that signalled or else the remote
 * address.
 */
#include "vigia/sem_conexao.h"

#include "assets/textos.h"
#include "platform/url/url.h"
#include "vigia/log_vigia.h"
#include "vigia/sinal.h"
#include "vigia/vigia.h"

std::string substituir_todos(std::string_view texto, std::string_view alvo, std::string_view por) {
    std::string resultado;
    resultado.reserve(texto.size());
    std::size_t inicio = 0;
    for (;;) {
        // An empty alvo would match at every position without advancing; treating it as not found
        // returns the text unchanged.
        const std::size_t achado = alvo.empty() ? std::string_view::npos : texto.find(alvo, inicio);
        if (achado == std::string_view::npos) {
            resultado.append(texto.substr(inicio));
            return resultado;
        }
        resultado.append(texto.substr(inicio, achado - inicio));
        resultado.append(por);
        // The search runs over the input, never over resultado: replacing "a" by "aa" in "aa"
        // finds 0, then 1, and gives "aaaa".
        inicio = achado + alvo.size();
    }
}

std::string escapar_html(std::string_view texto) {
    // Ampersands first, so that the entities put in afterwards are not escaped again.
    std::string resultado = substituir_todos(texto, "&", "&amp;");
    resultado = substituir_todos(resultado, "\"", "&quot;");
    resultado = substituir_todos(resultado, "<", "&lt;");
    return substituir_todos(resultado, ">", "&gt;");
}

std::string codificar_percentual(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string resultado;
    resultado.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool livre = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           b == '-' || b == '.' || b == '_' || b == '~';
        if (livre) {
            resultado.push_back(c);
        } else {
            resultado.push_back('%');
            // High nibble first, then low: a space (0x20) becomes "%20", a UTF-8 lead byte 0xC3
            // becomes "%C3".
            resultado.push_back(HEX[b >> 4]);
            resultado.push_back(HEX[b & 0x0F]);
        }
    }
    return resultado;
}

std::string montar_pagina_sem_conexao(std::uint64_t segundos, std::string_view destino) {
    const std::string pagina =
        substituir_todos(assets::PAGINA_SEM_CONEXAO, "{SEGUNDOS}", std::to_string(segundos));
    return substituir_todos(pagina, "{DESTINO}", escapar_html(destino));
}

std::string montar_url_sem_conexao(std::uint64_t segundos, std::string_view destino) {
    std::string url(PREFIXO_URL_DADOS);
    // Every reserved byte is encoded, '#' and '%' included, so URL parsing cannot cut the page at
    // a fragment or decode its text.
    url += codificar_percentual(montar_pagina_sem_conexao(segundos, destino));
    return url;
}

void mostrar_sem_conexao(const platform::AppHandle& app, std::uint64_t segundos) {
    auto janela = platform::find_webview_window(app, ROTULO_JANELA_PRINCIPAL);
    if (!janela) {
        return;
    }
    const std::string alvo = platform::serialize_url(destino(app));
    // When the built data URL does not parse, the page is dropped without writing the log line
    // below.
    auto url = platform::parse_url(montar_url_sem_conexao(segundos, alvo));
    if (!url) {
        return;
    }
    log_vigia("sem conexão: tenta de novo em " + std::to_string(segundos) + " s");
    auto navegacao = platform::navigate_webview(*janela, *url);
    if (!navegacao) {
        log_vigia("não abriu a página de sem conexão: " + navegacao.error().text);
    }
}
