// Liveness checks from request to end, on virtual time: which probes, offline pages,
// reloads, pauses and waits happen, and when.
#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "contexto/ajustes_build.h"
#include "mundo_vigia.h"
#include "platform/app.h"
#include "vigia/sem_conexao.h"
#include "vigia/verificacao.h"

namespace {

using namespace vigia_sim;

const std::string REMOTO{ajustes::ENDERECO_BASE};

platform::Url url(const std::string& texto) {
    auto lido = platform::parse_url(texto);
    EXPECT_TRUE(lido.ok()) << texto;
    return lido.ok() ? lido.value() : platform::Url{};
}

// With 400 ms loads the first page has loaded at 0.4 s, and the check it asks for
// begins 3 s later.
constexpr std::int64_t PRIMEIRA_VERIFICACAO = 3400;

TEST(Verificacao, AHealthyPageEndsEachCheckAfterOneProbe) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(31000);
    // The probe's answer comes 10 ms later, through the page's command and through the
    // script's value; the next look, 250 ms after the probe began, sees it. The start-up
    // request 30 s after setup gets its own check although the page answered long before.
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{PRIMEIRA_VERIFICACAO, 30000}));
    EXPECT_TRUE(log_confere(m.log.linhas(), {
                                                {0, "navegando: " + REMOTO},
                                                {400, "sinal da página: " + REMOTO},
                                                {3410, "sinal da página: " + REMOTO},
                                                {3410, "sinal da página: " + REMOTO},
                                                {3650, "página viva"},
                                                {30010, "sinal da página: " + REMOTO},
                                                {30010, "sinal da página: " + REMOTO},
                                                {30250, "página viva"},
                                            }));
    EXPECT_EQ(m.navegacoes(), std::vector<std::string>{"0 " + REMOTO});
    EXPECT_FALSE(m.vigia()->verificando.load());
}

TEST(Verificacao, APageThatNeverAnswersGetsGrowingCountdownsAndReloads) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar();
    m.ate(480000);

    // Each cycle: two 5 s probes, the offline page counting down N s, the reload, a 1 s
    // pause and a 3 s wait; the loads end within the pause, so no load wait holds it.
    std::vector<std::int64_t> sondagens;
    std::vector<std::string> navegacoes{"0 " + REMOTO};
    std::vector<LinhaEsperada> paginas_sem_conexao;
    std::vector<LinhaEsperada> recargas;
    std::int64_t ciclo = PRIMEIRA_VERIFICACAO;
    const std::int64_t contagens[] = {10, 20, 40, 80, 120, 120};
    for (const std::int64_t n : contagens) {
        sondagens.push_back(ciclo);
        sondagens.push_back(ciclo + 5000);
        const std::int64_t mostrada = ciclo + 10000;
        const std::int64_t recarga = mostrada + n * 1000;
        navegacoes.push_back(std::to_string(mostrada) + " data:");
        navegacoes.push_back(std::to_string(recarga) + " " + REMOTO);
        paginas_sem_conexao.push_back(
            {mostrada, "sem conexão: tenta de novo em " + std::to_string(n) + " s"});
        recargas.push_back({recarga, "carregando de novo: " + REMOTO});
        ciclo = recarga + 4000;
    }
    sondagens.push_back(ciclo);  // the seventh cycle has begun at 477.4 s

    EXPECT_EQ(m.sondagens(), sondagens);
    EXPECT_EQ(m.navegacoes(), navegacoes);
    EXPECT_TRUE(log_confere(m.log.linhas_com("sem conexão: "), paginas_sem_conexao));
    EXPECT_TRUE(log_confere(m.log.linhas_com("carregando de novo: "), recargas));
    EXPECT_TRUE(log_confere(m.log.linhas_com("navegando: data:"), [&] {
        std::vector<LinhaEsperada> linhas;
        for (const auto& l : paginas_sem_conexao) {
            linhas.push_back({l.ms, "navegando: data:(página de sem conexão)"});
        }
        return linhas;
    }()));
    // Nothing ended the check, and the start-up request at 30 s was dropped.
    EXPECT_TRUE(m.log.linhas_com("página viva").empty());
    EXPECT_TRUE(m.log.linhas_com("voltou").empty());
    EXPECT_TRUE(m.vigia()->verificando.load());

    // Each offline page counts down from the number its log line names and links to the
    // remote address.
    std::size_t indice = 0;
    for (const auto& navegacao : m.registros_de_navegacao()) {
        if (navegacao.url.scheme != "data") {
            continue;
        }
        ASSERT_LT(indice, std::size(contagens));
        const std::string pagina = pagina_da_url(navegacao.url);
        const std::string n = std::to_string(contagens[indice++]);
        EXPECT_NE(pagina.find("<b id=\"s\">" + n + "</b>"), std::string::npos) << n;
        EXPECT_EQ(pagina.find("{SEGUNDOS}"), std::string::npos);
        EXPECT_EQ(alvo_do_link(pagina), REMOTO);
    }
    EXPECT_EQ(indice, std::size(contagens));
}

TEST(Verificacao, AfterAReloadThePauseComesFirstThenTheLoadWaitThenTheSignalWait) {
    MundoVigia m;
    // Loads of 2.2 s outlast the 1 s pause after the reload.
    m.mundo.set_page_model(paginas(false, 2200ms));
    m.iniciar();
    m.ate(31000);
    // Check at 5.2 s; probes at 5.2 and 10.2; offline page at 15.2; reload at 25.2, its
    // load ending at 27.4. Pause to 26.2, load wait seen over at 27.45, 3 s wait to
    // 30.45, and the next cycle probes at once.
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{5200, 10200, 30450}));
    EXPECT_EQ(m.navegacoes(), (std::vector<std::string>{"0 " + REMOTO, "15200 data:", "25200 " + REMOTO}));
}

TEST(Verificacao, ASignalDuringTheCountdownEndsTheCheckWithoutAReload) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar();
    m.ate(18100);

    // The remote application is back; the user follows the offline page's link.
    const auto registros = m.registros_de_navegacao();
    ASSERT_FALSE(registros.empty());
    ASSERT_EQ(registros.back().url.scheme, "data");
    const std::string alvo = alvo_do_link(pagina_da_url(registros.back().url));
    EXPECT_EQ(alvo, REMOTO);
    m.mundo.set_page_model(paginas(true));
    m.na_ui([&] {
        auto janela = platform::find_webview_window(m.handle(), "main");
        ASSERT_TRUE(janela.has_value());
        EXPECT_TRUE(platform::navigate_webview(*janela, url(alvo)).ok());
    });
    m.ate(40000);

    EXPECT_TRUE(log_confere(m.log.linhas_desde(13400), {
                                                           {13400, "sem conexão: tenta de novo em 10 s"},
                                                           {13400, "navegando: data:(página de sem conexão)"},
                                                           {18100, "navegando: " + REMOTO},
                                                           {18500, "sinal da página: " + REMOTO},
                                                           {18650, "voltou pelo Tentar agora"},
                                                           // The start-up request finds no check running.
                                                           {30010, "sinal da página: " + REMOTO},
                                                           {30010, "sinal da página: " + REMOTO},
                                                           {30250, "página viva"},
                                                       }));
    EXPECT_EQ(m.navegacoes(), (std::vector<std::string>{"0 " + REMOTO, "13400 data:", "18100 " + REMOTO}));
    EXPECT_TRUE(m.log.linhas_com("carregando de novo").empty());
}

TEST(Verificacao, ASignalBeforeTheEndOfTheWaitAfterAReloadEndsItWithVoltou) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar();
    m.ate(20000);
    // The application comes back while the offline page counts down; the reload at
    // 23.4 s loads a live page that signals at 23.8, seen once the 1 s pause is over.
    m.mundo.set_page_model(paginas(true));
    m.ate(40000);
    EXPECT_TRUE(log_confere(m.log.linhas_desde(23400), {
                                                           {23400, "carregando de novo: " + REMOTO},
                                                           {23400, "navegando: " + REMOTO},
                                                           {23800, "sinal da página: " + REMOTO},
                                                           {24400, "voltou"},
                                                           {30010, "sinal da página: " + REMOTO},
                                                           {30010, "sinal da página: " + REMOTO},
                                                           {30250, "página viva"},
                                                       }));
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{3400, 8400, 30000}));
}

TEST(Verificacao, ASignalAfterTheWaitAfterAReloadIsFoundByTheNextCyclesFirstProbe) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar();
    m.ate(20000);
    // The reloaded page loads but its script neither signals nor answers probes; the
    // application signals by itself only at 28 s, after the 3 s wait ended at 27.4.
    m.mundo.set_page_model([](const platform::Url&) {
        platform::sim::PageBehaviour pagina;
        pagina.load_time = 400ms;
        pagina.runs_init_scripts = false;
        return pagina;
    });
    m.ate(28000);
    const std::string origem = REMOTO.substr(0, REMOTO.size() - 1);
    const auto resposta =
        m.mundo.page_call("main", origem, "velto_vivo", platform::Json{{"endereco", REMOTO}});
    EXPECT_TRUE(resposta.ok);
    m.ate(29000);
    EXPECT_TRUE(log_confere(m.log.linhas_desde(23400), {
                                                           {23400, "carregando de novo: " + REMOTO},
                                                           {23400, "navegando: " + REMOTO},
                                                           {28000, "sinal da página: " + REMOTO},
                                                           {28150, "página viva"},
                                                       }));
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{3400, 8400, 27400}));
}

TEST(Verificacao, ALoadingMarkHoldsTheProbeBackUntilItIs45SecondsOld) {
    MundoVigia m;
    // A first load that takes 100 s: setup and the navigation set the mark at 0, and no
    // finished load asks for a check; the start-up request comes at 30 s.
    m.mundo.set_page_model(paginas(true, 100s));
    m.iniciar();
    m.ate(44900);
    EXPECT_TRUE(m.sondagens().empty());
    m.ate(46000);
    EXPECT_EQ(m.sondagens(), std::vector<std::int64_t>{45000});
}

TEST(Verificacao, AMarkAheadOfNowCountsAsJustSet) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(5000);
    *m.vigia()->carregando_desde.travar() = instante_ms(15000);
    m.na_ui([&] { iniciar_vigia(m.handle(), platform::Duration::zero()); });
    m.ate(61000);
    // 45 s counted from the mark, not from the request.
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{PRIMEIRA_VERIFICACAO, 60000}));
}

TEST(Verificacao, APoisonedLoadingMarkNeitherChangesNorHoldsAnyProbeBack) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(5000);
    auto vigia = m.vigia();
    try {
        auto marca = vigia->carregando_desde.travar();
        *marca = instante_ms(5000);
        throw std::runtime_error("falha segurando a marca");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(vigia->carregando_desde.envenenada());

    m.na_ui([&] { iniciar_vigia(m.handle(), platform::Duration::zero()); });
    m.ate(6000);
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{PRIMEIRA_VERIFICACAO, 5000}));

    m.na_ui([&] { marcar_carregando(m.handle(), false); });
    m.ate(7000);
    m.na_ui([&] { marcar_carregando(m.handle(), true); });
    EXPECT_EQ(ms_de(*vigia->carregando_desde.travar()), 5000);
}

TEST(Verificacao, TwoRequestsAtTheSameMomentStartOneCheck) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(10000);
    // A finished load and a tray click in the same turn of the UI loop: the second
    // request and its delay are dropped.
    m.na_ui([&] {
        iniciar_vigia(m.handle(), ATRASO_APOS_MOSTRAR);
        iniciar_vigia(m.handle(), ATRASO_APOS_CARGA);
    });
    m.ate(20000);
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{PRIMEIRA_VERIFICACAO, 10500}));
    EXPECT_EQ(m.log.linhas_com("página viva").size(), 2u);
    EXPECT_FALSE(m.vigia()->verificando.load());
}

TEST(Verificacao, RequestsFromManyThreadsAtOnceStartOneCheck) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(10000);
    constexpr int PEDIDOS = 8;
    std::latch largada(PEDIDOS);
    std::vector<std::thread> threads;
    for (int i = 0; i < PEDIDOS; ++i) {
        threads.emplace_back([&] {
            largada.arrive_and_wait();
            iniciar_vigia(m.handle(), std::chrono::seconds(1));
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    m.ate(20000);
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{PRIMEIRA_VERIFICACAO, 11000}));
}

TEST(Verificacao, WithoutAMainWindowEveryCheckEndsAtItsFirstProbeShowingNothing) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar_montado("outra", true);
    m.ate(10000);
    // A finished load in a web view with another label asks for no check.
    EXPECT_TRUE(m.log.linhas_com("página viva").empty());
    // Its navigation set the mark, which no finished load of "main" clears; at 50 s the
    // mark no longer holds the check back.
    m.ate(50000);
    m.na_ui([&] {
        iniciar_vigia(m.handle(), platform::Duration::zero());
        recarregar(m.handle());
        mostrar_sem_conexao(m.handle(), 10);
    });
    m.ate(60000);
    EXPECT_TRUE(log_confere(m.log.linhas(), {
                                                {0, "navegando: " + REMOTO},
                                                {50000, "página viva"},
                                            }));
    EXPECT_TRUE(m.mundo.evaluations().empty());
    const auto outra = m.mundo.window("outra");
    ASSERT_TRUE(outra.has_value());
    EXPECT_EQ(outra->navigations.size(), 1u);
    EXPECT_FALSE(m.vigia()->verificando.load());
}

TEST(Verificacao, AFailedNavigationIsLoggedWithItsErrorAndNothingElseHappens) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(true));
    m.iniciar();
    m.ate(5000);
    m.mundo.fail_navigation("main", true);
    // The tray's "reload" and an offline page asked for on the UI thread.
    m.na_ui([&] {
        recarregar(m.handle());
        mostrar_sem_conexao(m.handle(), 10);
    });
    m.ate(6000);
    const auto linhas = m.log.linhas_desde(5000);
    ASSERT_EQ(linhas.size(), 4u);
    const std::string falha_recarga = "não deu pra carregar de novo: ";
    const std::string falha_pagina = "não abriu a página de sem conexão: ";
    EXPECT_EQ(linhas[0].mensagem, "carregando de novo: " + REMOTO);
    EXPECT_EQ(linhas[1].mensagem.rfind(falha_recarga, 0), 0u) << linhas[1].mensagem;
    EXPECT_GT(linhas[1].mensagem.size(), falha_recarga.size());
    EXPECT_EQ(linhas[2].mensagem, "sem conexão: tenta de novo em 10 s");
    EXPECT_EQ(linhas[3].mensagem.rfind(falha_pagina, 0), 0u) << linhas[3].mensagem;
    EXPECT_GT(linhas[3].mensagem.size(), falha_pagina.size());
    for (const auto& linha : linhas) {
        EXPECT_EQ(linha.decimos, 50);
    }
    EXPECT_EQ(m.navegacoes(), std::vector<std::string>{"0 " + REMOTO});
}

TEST(Verificacao, ACheckGoesOnWhenItsNavigationsFail) {
    MundoVigia m;
    m.mundo.set_page_model(paginas(false));
    m.iniciar();
    m.ate(2000);
    m.mundo.fail_navigation("main", true);
    m.ate(70000);
    EXPECT_EQ(m.sondagens(), (std::vector<std::int64_t>{3400, 8400, 27400, 32400, 61400, 66400}));
    EXPECT_TRUE(
        log_confere(m.log.linhas_com("sem conexão: "), {
                                                           {13400, "sem conexão: tenta de novo em 10 s"},
                                                           {37400, "sem conexão: tenta de novo em 20 s"},
                                                       }));
    EXPECT_TRUE(
        log_confere(m.log.linhas_com("carregando de novo: "), {
                                                                  {23400, "carregando de novo: " + REMOTO},
                                                                  {57400, "carregando de novo: " + REMOTO},
                                                              }));
    // The refusals reach the check thread and are logged with their text.
    const auto recargas = m.log.linhas_com("não deu pra carregar de novo: ");
    ASSERT_EQ(recargas.size(), 2u);
    EXPECT_EQ(recargas[0].decimos, 234);
    EXPECT_EQ(recargas[1].decimos, 574);
    const auto paginas_sem_conexao = m.log.linhas_com("não abriu a página de sem conexão: ");
    ASSERT_EQ(paginas_sem_conexao.size(), 2u);
    EXPECT_EQ(paginas_sem_conexao[0].decimos, 134);
    EXPECT_EQ(m.navegacoes(), std::vector<std::string>{"0 " + REMOTO});
}

}  // namespace
