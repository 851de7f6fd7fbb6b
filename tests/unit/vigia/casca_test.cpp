#include "vigia/casca.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/url/url.h"

namespace {

platform::Url url(std::string_view texto) {
    auto lido = platform::parse_url(texto);
    EXPECT_TRUE(lido.ok()) << texto;
    return lido.ok() ? lido.value() : platform::Url{};
}

TEST(DecisaoNavegacao, KeepsWebAddressesOnTheInternalHostsAndSendsTheRestOutside) {
    using enum DecisaoNavegacao;
    struct Caso {
        const char* endereco;
        DecisaoNavegacao decisao;
    };
    const Caso casos[] = {
        {"tel:+5511999990000", abrir_fora},
        {"TEL:123", abrir_fora},
        {"mailto:suporte@tarvo.example", abrir_fora},
        // The four internal hosts, whatever the scheme's port or path.
        {"https://velto.tarvo.example/tarefas?id=3", permitir},
        {"http://velto.tarvo.example/", permitir},
        {"https://velto.tarvo.example:8443/", permitir},
        {"HTTPS://VELTO.TARVO.EXAMPLE/", permitir},
        {"http://localhost:5173/", permitir},
        {"https://localhost/", permitir},
        {"http://127.0.0.1:47231/", permitir},
        {"http://2130706433/", permitir},
        {"https://shell.localhost/index.html", permitir},
        // Compared whole: subdomains, lookalikes and other loopbacks go outside.
        {"https://app.velto.tarvo.example/", abrir_fora},
        {"https://velto.tarvo.example.evil.example/", abrir_fora},
        {"http://app.localhost/", abrir_fora},
        {"http://127.0.0.2/", abrir_fora},
        {"http://[::1]:47231/", abrir_fora},
        {"https://example.com/", abrir_fora},
        // Every other scheme is left to the web view.
        {"data:text/html;charset=utf-8,%3Cp%3Eoi", permitir},
        {"about:blank", permitir},
        // A blob: address only of the application's own origin; no application takes
        // another's.
        {"blob:https://velto.tarvo.example/4f1c", permitir},
        {"BLOB:https://VELTO.TARVO.EXAMPLE:443/4f1c", permitir},
        {"blob:https://example.com/4f1c", recusar},
        {"blob:http://velto.tarvo.example/4f1c", recusar},
        {"blob:https://velto.tarvo.example:8443/4f1c", recusar},
        {"blob:https://app.velto.tarvo.example/4f1c", recusar},
        {"blob:null/4f1c", recusar},
        {"blob:data:text/html,x", recusar},
        {"file:///etc/hosts", permitir},
        {"ftp://example.com/arquivo", permitir},
        {"javascript:void(0)", permitir},
        {"zoommtg://zoom.us/join?confno=1", permitir},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(decidir_navegacao(url(caso.endereco)), caso.decisao) << caso.endereco;
    }
}

TEST(DecisaoNavegacao, AWebAddressWithoutHostGoesOutside) {
    // The parser never gives one; a record built by hand still gets an answer.
    platform::Url sem_host;
    sem_host.scheme = "https";
    sem_host.path = {""};
    EXPECT_EQ(decidir_navegacao(sem_host), DecisaoNavegacao::abrir_fora);
}

TEST(TextoNavegacao, LogsTheCompleteAddressButNoPageText) {
    struct Caso {
        const char* endereco;
        const char* texto;
    };
    const Caso casos[] = {
        {"https://Example.COM/a?b=1#c", "https://example.com/a?b=1#c"},
        {"mailto:suporte@tarvo.example", "mailto:suporte@tarvo.example"},
        {"data:text/html;charset=utf-8,%3Cp%3Esegredo", "data:(página de sem conexão)"},
        {"DATA:,x", "data:(página de sem conexão)"},
        {"about:blank", "about:blank"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto_navegacao(url(caso.endereco)), caso.texto) << caso.endereco;
    }
}

}  // namespace
