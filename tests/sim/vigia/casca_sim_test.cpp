// The navigation guard and the page-load hook as the web view meets them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "contexto/ajustes_build.h"
#include "mundo_vigia.h"
#include "platform/navigation_fence.h"
#include "vigia/casca.h"

namespace {

using namespace vigia_sim;

const std::string REMOTO{ajustes::ENDERECO_BASE};

struct CasoNavegacao {
    const char* nome;
    const char* endereco;
    bool fica = false;          // the web view loads it
    bool marca = false;         // it sets the loading mark
    const char* log = nullptr;  // the text after "navegando: "; nullptr: the parsed address
    bool entregue = !fica;      // it is handed to the system's handler
};

class Navegacao : public ::testing::TestWithParam<CasoNavegacao> {};

TEST_P(Navegacao, LogsDecidesAndMarksOrHandsTheAddressToTheSystem) {
    const auto& caso = GetParam();
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    // The first load is over and its mark cleared; the check it asked for comes at 3.4 s.
    m.ate(1000);
    ASSERT_FALSE(m.vigia()->carregando_desde.travar()->has_value());

    auto alvo = platform::parse_url(caso.endereco);
    ASSERT_TRUE(alvo.ok());
    m.na_ui([&] {
        auto janela = platform::find_webview_window(m.handle(), "main");
        ASSERT_TRUE(janela.has_value());
        EXPECT_TRUE(platform::navigate_webview(*janela, *alvo).ok());
    });
    m.ate(1000);

    const std::string href = platform::url_href(*alvo);
    const auto registros = m.registros_de_navegacao();
    ASSERT_EQ(registros.size(), 2u);
    EXPECT_EQ(registros.back().url, *alvo);
    EXPECT_EQ(registros.back().allowed, caso.fica);
    EXPECT_EQ(ms_de(*m.vigia()->carregando_desde.travar()), caso.marca ? 1000 : -1);
    EXPECT_EQ(m.mundo.opened_urls(),
              caso.entregue ? std::vector<std::string>{href} : std::vector<std::string>{});
    EXPECT_TRUE(log_confere(m.log.linhas_desde(1000),
                            {{1000, "navegando: " + (caso.log != nullptr ? std::string(caso.log) : href)}}));
}

// The rows of the guard's table, with the edges of each.
const CasoNavegacao CASOS[] = {
    CasoNavegacao{"remote_https", "https://velto.tarvo.example/tarefas?id=1", true, true},
    CasoNavegacao{"remote_upper_case", "HTTPS://VELTO.TARVO.EXAMPLE:443/x", true, true},
    CasoNavegacao{"remote_host_over_http", "http://velto.tarvo.example/", true, false},
    CasoNavegacao{"remote_host_other_port", "https://velto.tarvo.example:8443/", true, false},
    CasoNavegacao{"localhost_any_port", "http://localhost:5173/", true, false},
    CasoNavegacao{"loopback_ipv4", "http://127.0.0.1/", true, false},
    CasoNavegacao{"local_pages_host", "https://shell.localhost/", true, false},
    CasoNavegacao{"loopback_ipv6", "http://[::1]/"},
    CasoNavegacao{"remote_subdomain", "https://app.velto.tarvo.example/"},
    CasoNavegacao{"foreign", "https://example.com/a?b=1#c"},
    CasoNavegacao{"mailto", "mailto:suporte@tarvo.example"},
    CasoNavegacao{"tel", "tel:+5511999990000"},
    CasoNavegacao{"data", "data:text/html;charset=utf-8,%3Cp%3Esegredo", true, false,
                  "data:(página de sem conexão)"},
    CasoNavegacao{"about_blank", "about:blank", true, false},
    CasoNavegacao{"file", "file:///tmp/x.html", true, false},
    CasoNavegacao{"other_scheme", "zoommtg://zoom.us/join?confno=1", true, false},
    CasoNavegacao{"own_blob", "blob:https://velto.tarvo.example/0d3c6e2a", true, false},
    CasoNavegacao{"foreign_blob", "blob:https://example.com/0d3c6e2a", false, false, nullptr, false},
    CasoNavegacao{"own_host_blob_over_http", "blob:http://velto.tarvo.example/0d3c6e2a", false, false,
                  nullptr, false},
    // A user name or password spelled like an inside host is not the host.
    CasoNavegacao{"inside_host_as_user_name", "http://127.0.0.1@127.0.0.2/"},
    CasoNavegacao{"inside_host_and_port_as_user_info", "http://127.0.0.1:47231@127.0.0.2:47231/"},
    CasoNavegacao{"inside_host_as_prefix", "http://127.0.0.1.example/"},
};

INSTANTIATE_TEST_SUITE_P(Casos, Navegacao, ::testing::ValuesIn(CASOS),
                         [](const auto& info) { return std::string(info.param.nome); });

// The web view holds every main-frame load against the fence before anything is sent;
// WebKit's content blockers apply its rules in order (a matching "block" holds the load,
// a matching "ignore-previous-rules" lets it go again) to the address as WebKit writes
// it, case-insensitively. Their regular expressions are a subset of ECMAScript's.
bool cerca_deixa_passar(const std::string& regras_json, const std::string& endereco) {
    bool retida = false;
    for (const auto& regra : nlohmann::json::parse(regras_json)) {
        EXPECT_EQ(regra["trigger"]["resource-type"], nlohmann::json::array({"top-document"}));
        const std::regex filtro(regra["trigger"]["url-filter"].get<std::string>(),
                                std::regex::ECMAScript | std::regex::icase);
        if (std::regex_search(endereco, filtro)) {
            retida = regra["action"]["type"] == "block";
        }
    }
    return !retida;
}

class Cerca : public ::testing::TestWithParam<CasoNavegacao> {};

TEST_P(Cerca, LetsThroughExactlyWhatTheGuardAllows) {
    const auto& caso = GetParam();
    auto alvo = platform::parse_url(caso.endereco);
    ASSERT_TRUE(alvo.ok());
    const std::string regras = platform::content_blocker_rules(cerca_navegacao());
    const bool permitida = decidir_navegacao(*alvo) == DecisaoNavegacao::permitir;
    EXPECT_EQ(permitida, caso.fica);
    EXPECT_EQ(cerca_deixa_passar(regras, platform::serialize_url(*alvo)), permitida) << regras;
}

INSTANTIATE_TEST_SUITE_P(Casos, Cerca, ::testing::ValuesIn(CASOS),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(GuardaDeNavegacao, AFailingSystemHandlerStillCancelsTheNavigation) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(1000);
    m.mundo.fail_opener(true);
    m.na_ui([&] {
        auto janela = platform::find_webview_window(m.handle(), "main");
        ASSERT_TRUE(janela.has_value());
        auto alvo = platform::parse_url("https://example.com/");
        ASSERT_TRUE(alvo.ok());
        EXPECT_TRUE(platform::navigate_webview(*janela, *alvo).ok());
    });
    m.ate(2000);
    const auto registros = m.registros_de_navegacao();
    ASSERT_EQ(registros.size(), 2u);
    EXPECT_FALSE(registros.back().allowed);
    EXPECT_TRUE(log_confere(m.log.linhas_desde(1000), {{1000, "navegando: https://example.com/"}}));
}

TEST(CargaDePagina, OnlyAFinishedLoadOfMainClearsTheMarkAndAsksForACheck) {
    MundoVigia m;
    // Loads of 2 s: the mark set by the navigation at 0 stays while the load runs.
    m.mundo.set_page_model(paginas(true, 2s));
    m.iniciar();
    m.ate(1900);
    EXPECT_EQ(ms_de(*m.vigia()->carregando_desde.travar()), 0);
    EXPECT_TRUE(m.sondagens().empty());
    m.ate(2100);
    EXPECT_FALSE(m.vigia()->carregando_desde.travar()->has_value());
    m.ate(6000);
    // The check asked for at the finished load, 3 s later.
    EXPECT_EQ(m.sondagens(), std::vector<std::int64_t>{5000});
}

}  // namespace
