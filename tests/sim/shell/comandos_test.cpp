#include <gtest/gtest.h>

#include "app_simulado.h"
#include "platform/page_request.h"
#include "platform/services.h"
#include "shell/comandos.h"

namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr const char* ORIGEM = "https://velto.tarvo.example";

struct ComandosFixture : testing::Test {
    AppSimulado s;
    void SetUp() override {
        // Pages that do not signal by themselves: every signal here is the test's.
        s.mundo.set_page_model([](const platform::Url&) {
            platform::sim::PageBehaviour b;
            b.runs_init_scripts = false;
            return b;
        });
        ASSERT_TRUE(s.iniciar());
    }
    platform::CommandReply chamar(const std::string& comando, Json args, const std::string& origem = ORIGEM) {
        return s.mundo.page_call("main", origem, comando, std::move(args));
    }
    // Loads the application's page again: a new document in the main web view.
    void nova_pagina() {
        s.mundo.run_on_ui([&] {
            auto janela = platform::find_webview_window(s.handle(), "main");
            ASSERT_TRUE(janela.has_value());
            auto base = platform::parse_url(std::string(ORIGEM) + "/");
            ASSERT_TRUE(base.ok());
            ASSERT_TRUE(platform::navigate_webview(*janela, *base).ok());
        });
        s.mundo.run_for(2s);
    }
};

struct CasoResposta {
    const char* nome;
    const char* comando;
    const char* args;
    bool ok;
    const char* erro;  // the rejection's string, when not ok
};

class Respostas : public ComandosFixture, public testing::WithParamInterface<CasoResposta> {};

TEST_P(Respostas, AnswerEachCallOnceWithNullOrTheErrorText) {
    const auto& c = GetParam();
    auto do_teste = [&] {
        auto todas = s.mundo.page_calls();
        std::vector<platform::sim::PageCallRecord> minhas;
        for (auto& chamada : todas) {
            if (!chamada.from_page_script) {
                minhas.push_back(std::move(chamada));
            }
        }
        return minhas;
    };
    auto antes = do_teste().size();
    auto resposta = chamar(c.comando, Json::parse(c.args));
    EXPECT_EQ(resposta.ok, c.ok);
    if (c.ok) {
        EXPECT_TRUE(resposta.value.is_null());
    } else {
        EXPECT_EQ(resposta.value, Json(c.erro));
    }
    // Exactly one reply recorded for the call.
    auto chamadas = do_teste();
    ASSERT_EQ(chamadas.size(), antes + 1);
    EXPECT_TRUE(chamadas.back().reply.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Respostas,
    testing::Values(
        CasoResposta{"vivo", "velto_vivo", R"({"endereco":"https://velto.tarvo.example/x"})", true, ""},
        CasoResposta{"vivo_other_origin", "velto_vivo", R"({"endereco":"https://outro.example/"})", true, ""},
        CasoResposta{"vivo_not_a_url", "velto_vivo", R"({"endereco":"não é url"})", true, ""},
        CasoResposta{
            "vivo_number", "velto_vivo", R"({"endereco":5})", false,
            "invalid args `endereco` for command `velto_vivo`: invalid type: integer `5`, expected a string"},
        CasoResposta{
            "vivo_null", "velto_vivo", R"({"endereco":null})", false,
            "invalid args `endereco` for command `velto_vivo`: invalid type: null, expected a string"},
        CasoResposta{"vivo_missing", "velto_vivo", R"({})", false,
                     "invalid args `endereco` for command `velto_vivo`: command velto_vivo missing required "
                     "key endereco"},
        CasoResposta{"notificacao", "mostrar_notificacao", R"({"input":{"title":"A","body":"B","tipo":"x"}})",
                     true, ""},
        CasoResposta{"notificacao_array", "mostrar_notificacao", R"({"input":["A","B",null,"T"]})", true, ""},
        CasoResposta{
            "notificacao_missing_input", "mostrar_notificacao", R"({})", false,
            "invalid args `input` for command `mostrar_notificacao`: command mostrar_notificacao missing "
            "required key input"},
        CasoResposta{"notificacao_no_tipo", "mostrar_notificacao", R"({"input":{"title":"A","body":"B"}})",
                     false, "invalid args `input` for command `mostrar_notificacao`: missing field `tipo`"},
        CasoResposta{
            "notificacao_string", "mostrar_notificacao", R"({"input":"oi"})", false,
            "invalid args `input` for command `mostrar_notificacao`: invalid type: string \"oi\", expected "
            "struct NotifInput"},
        CasoResposta{"other_case", "Mostrar_notificacao", R"({})", false,
                     "Command Mostrar_notificacao not found"},
        CasoResposta{"suffix", "velto_vivo2", R"({})", false, "Command velto_vivo2 not found"},
        CasoResposta{"unknown", "outra_coisa", R"({})", false, "Command outra_coisa not found"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ComandosFixture, NotificationsCarryTitleAndBodyAsSent) {
    auto antes = s.mundo.notifications().size();
    EXPECT_TRUE(
        chamar("mostrar_notificacao", Json::parse(R"({"input":{"title":"A","body":"B","tipo":"x"}})")).ok);
    EXPECT_TRUE(chamar("mostrar_notificacao", Json::parse(R"({"input":["","",null,"T"]})")).ok);
    auto n = s.mundo.notifications();
    ASSERT_EQ(n.size(), antes + 2);
    EXPECT_EQ(n[antes].title, "A");
    EXPECT_EQ(n[antes].body, "B");
    EXPECT_EQ(n[antes + 1].title, "");
    EXPECT_EQ(n[antes + 1].body, "");
}

TEST_F(ComandosFixture, ARefusedNotificationRejectsWithTheServicesText) {
    s.mundo.fail_notifications(true);
    auto r = chamar("mostrar_notificacao", Json::parse(R"({"input":{"title":"A","body":"B","tipo":"x"}})"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.value.is_string());
    EXPECT_FALSE(r.value.get<std::string>().empty());
}

TEST_F(ComandosFixture, BytesInsteadOfArgumentsAreAnArgumentError) {
    auto r = s.mundo.page_call_bytes("main", ORIGEM, "velto_vivo", {1, 2, 3});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value,
              Json("invalid args `endereco` for command `velto_vivo`: command velto_vivo expected a value "
                   "for key endereco but the IPC call used a bytes payload"));
}

TEST_F(ComandosFixture, VeltoVivoRecordsTheSignalOfTheRemoteOriginOnly) {
    auto vigia = s.vigia();
    auto ultimo = [&] {
        auto g = vigia->ultimo_endereco.travar();
        return g->has_value() ? platform::serialize_url(**g) : std::string();
    };
    s.mundo.run_for(2s);
    ASSERT_TRUE(
        chamar("velto_vivo", Json::parse(R"({"endereco":"https://velto.tarvo.example/caixa?x=1"})")).ok);
    EXPECT_EQ(ultimo(), "https://velto.tarvo.example/caixa?x=1");
    ASSERT_TRUE(chamar("velto_vivo", Json::parse(R"({"endereco":"https://outro.example/y"})")).ok);
    EXPECT_EQ(ultimo(), "https://velto.tarvo.example/caixa?x=1");
}

TEST_F(ComandosFixture, OnlyTheFrontendAddresssOriginCallsTheProgramsCommands) {
    const struct {
        const char* origem;
        bool propria;
    } casos[] = {
        {ORIGEM, true},
        {"http://velto.tarvo.example", false},
        {"https://velto.tarvo.example:8443", false},
        {"https://sub.velto.tarvo.example", false},
        {"https://outro.example", false},
        {"http://127.0.0.2:47231", false},
        // The local-page host: nothing on this platform serves the application there, so a
        // page under it (any local server answers for the name) is a foreign page.
        {"http://shell.localhost", false},
        {"https://shell.localhost", false},
        {"null", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.origem);
        auto antes = s.mundo.notifications().size();
        auto vivo = chamar("velto_vivo", Json{{"endereco", std::string(c.origem) + "/"}}, c.origem);
        auto notificacao =
            chamar("mostrar_notificacao", Json::parse(R"({"input":["A","B",null,"T"]})"), c.origem);
        // The granted plug-in commands admit the remote patterns and the own origin only.
        auto versao = chamar("plugin:app|version", Json::object(), c.origem);
        EXPECT_EQ(vivo.ok, c.propria);
        EXPECT_EQ(notificacao.ok, c.propria);
        EXPECT_EQ(versao.ok, c.propria);
        EXPECT_EQ(s.mundo.notifications().size(), antes + (c.propria ? 1 : 0));
        if (!c.propria) {
            EXPECT_EQ(vivo.value, Json("Command velto_vivo not allowed by ACL"));
            EXPECT_EQ(notificacao.value, Json("Command mostrar_notificacao not allowed by ACL"));
            EXPECT_EQ(versao.value, Json("Command plugin:app|version not allowed by ACL"));
        }
    }
}

TEST_F(ComandosFixture, AlertEventsFromThePageBecomeNotifications) {
    auto antes = s.mundo.notifications().size();
    auto emitir = [&](const char* payload) {
        return chamar("plugin:event|emit",
                      Json{{"event", "tarvo:alerta"}, {"payload", Json::parse(payload)}});
    };
    EXPECT_TRUE(emitir(R"({"titulo":"A","corpo":"B"})").ok);
    EXPECT_TRUE(emitir(R"({"corpo":"só corpo"})").ok);
    EXPECT_TRUE(emitir(R"([1,2])").ok);
    EXPECT_TRUE(emitir(R"({"titulo":"A","corpo":"B"})").ok);
    auto n = s.mundo.notifications();
    ASSERT_EQ(n.size(), antes + 4);
    EXPECT_EQ(n[antes].title, "A");
    EXPECT_EQ(n[antes].body, "B");
    EXPECT_EQ(n[antes + 1].title, "Velto");
    EXPECT_EQ(n[antes + 1].body, "só corpo");
    EXPECT_EQ(n[antes + 2].title, "Velto");
    EXPECT_EQ(n[antes + 2].body, "");
    EXPECT_EQ(n[antes + 3].title, "A");
}

TEST_F(ComandosFixture, PluginCommandsGoThroughTheGrant) {
    EXPECT_EQ(chamar("plugin:app|version", Json::object()).value, Json("0.2.6"));
    EXPECT_EQ(chamar("plugin:app|identifier", Json::object()).value, Json("com.tarvo.app"));
    EXPECT_EQ(chamar("plugin:app|name", Json::object()).value, Json("Velto"));
    auto updater = chamar("plugin:updater|check", Json::object());
    EXPECT_FALSE(updater.ok);
    EXPECT_EQ(updater.value, Json("Command plugin:updater|check not allowed by ACL"));
    EXPECT_FALSE(chamar("plugin:opener|open_path", Json{{"path", "/etc"}}).ok);
    EXPECT_FALSE(chamar("plugin:App|version", Json::object()).ok);
    EXPECT_TRUE(chamar("plugin:opener|open_url", Json{{"url", "mailto:a@b.c"}}).ok);
    auto file = chamar("plugin:opener|open_url", Json{{"url", "file:///etc/passwd"}});
    EXPECT_FALSE(file.ok);
    auto abertos = s.mundo.opened_urls();
    ASSERT_FALSE(abertos.empty());
    EXPECT_EQ(abertos.back(), "mailto:a@b.c");
}

// What a page sends is read once, bounded, before any command sees it; a call past a
// bound gets its error and the next call is answered as ever.
platform::PageCallBody corpo_json(std::string texto) {
    return platform::PageCallBody{platform::PageCallBody::Kind::json, std::move(texto)};
}

std::string aninhado(std::size_t niveis) {
    return std::string(niveis, '[') + std::string(niveis, ']');
}

TEST_F(ComandosFixture, DeepArgumentsAreRefusedBeforeAnyCommandAndThePageGoesOn) {
    const std::string fundo = aninhado(100'000);
    const struct {
        const char* comando;
        std::string corpo;
    } casos[] = {
        {"plugin:event|emit", R"({"event":"tarvo:alerta","payload":)" + fundo + "}"},
        {"mostrar_notificacao", R"({"input":)" + fundo + "}"},
        {"velto_vivo", R"({"endereco":)" + fundo + "}"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando);
        auto antes = s.mundo.notifications().size();
        auto r = s.mundo.page_request("main", ORIGEM, c.comando, corpo_json(c.corpo));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, Json("the arguments of " + std::string(c.comando) +
                                " cannot be read: arrays and objects nested deeper than 128 levels"));
        EXPECT_EQ(s.mundo.notifications().size(), antes);
        EXPECT_TRUE(chamar("velto_vivo", Json{{"endereco", std::string(ORIGEM) + "/"}}).ok);
    }
    // At the bound the payload goes all the way: written out again for the event and read
    // by the alert, whose payload is no object.
    auto antes = s.mundo.notifications().size();
    auto emitido =
        s.mundo.page_request("main", ORIGEM, "plugin:event|emit",
                             corpo_json(R"({"event":"tarvo:alerta","payload":)" + aninhado(127) + "}"));
    EXPECT_TRUE(emitido.ok) << emitido.value.dump();
    auto n = s.mundo.notifications();
    ASSERT_EQ(n.size(), antes + 1);
    EXPECT_EQ(n.back().title, "Velto");
}

TEST_F(ComandosFixture, TheRequestSizeBoundAdmitsNotificationsUpToTheirOwnBound) {
    // {"input":{"title":"T","body":"…","tipo":"t"}}: a body of `corpo` bytes.
    auto pedido = [](std::size_t corpo) {
        return corpo_json(R"({"input":{"title":"T","body":")" + std::string(corpo, 'b') +
                          R"(","tipo":"t"}})");
    };
    const std::size_t moldura = std::string(COMANDO_NOTIFICACAO).size() + pedido(0).data.size();
    const std::string longo = "the notification's body is too long: ";
    const struct {
        const char* nome;
        std::size_t corpo;
        std::string erro;  // empty: shown
    } casos[] = {
        {"notification at its bound", platform::MAX_NOTIFICATION_TEXT_BYTES, ""},
        {"notification just over", platform::MAX_NOTIFICATION_TEXT_BYTES + 1,
         longo + "65537 bytes, at most 65536"},
        {"request just under", platform::MAX_PAGE_REQUEST_BYTES - 1 - moldura,
         longo + std::to_string(platform::MAX_PAGE_REQUEST_BYTES - 1 - moldura) + " bytes, at most 65536"},
        {"request at", platform::MAX_PAGE_REQUEST_BYTES - moldura,
         longo + std::to_string(platform::MAX_PAGE_REQUEST_BYTES - moldura) + " bytes, at most 65536"},
        {"request just over", platform::MAX_PAGE_REQUEST_BYTES + 1 - moldura,
         "the call of mostrar_notificacao is larger than 1048576 bytes"},
        {"50 MiB", 50 * platform::MAX_PAGE_REQUEST_BYTES,
         "the call of mostrar_notificacao is larger than 1048576 bytes"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto antes = s.mundo.notifications().size();
        auto r = s.mundo.page_request("main", ORIGEM, std::string(COMANDO_NOTIFICACAO), pedido(c.corpo));
        EXPECT_EQ(r.ok, c.erro.empty());
        EXPECT_EQ(r.value, c.erro.empty() ? Json(nullptr) : Json(c.erro));
        EXPECT_EQ(s.mundo.notifications().size(), antes + (c.erro.empty() ? 1 : 0));
        EXPECT_TRUE(chamar("velto_vivo", Json{{"endereco", std::string(ORIGEM) + "/"}}).ok);
    }
}

// The opener reads every address with the URL parser; its scope sees, and the system's
// handler gets, that parser's serialisation, never the page's text.
TEST_F(ComandosFixture, TheOpenerHandsOverTheParsedAddressOrRefusesIt) {
    const struct {
        const char* url;
        const char* entregue;  // nullptr: refused
    } casos[] = {
        {"https://x.example/\n--foo", "https://x.example/--foo"},
        {"https://a b.example/ --new-window", nullptr},
        {"HTTPS://X.EXAMPLE/Caminho", "https://x.example/Caminho"},
        {"  https://y.example/a b  ", "https://y.example/a%20b"},
        {"https://z.example:443/", "https://z.example/"},
        {"MAILTO:alguem@example.com", "mailto:alguem@example.com"},
        {"tel:+55 11", "tel:+55 11"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://[::1/", nullptr},
        {"", nullptr},
        {"x.example", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        nova_pagina();  // each document launches one other application without a gesture
        auto antes = s.mundo.opened_urls().size();
        auto r = chamar("plugin:opener|open_url", Json{{"url", c.url}});
        auto abertos = s.mundo.opened_urls();
        if (c.entregue != nullptr) {
            EXPECT_TRUE(r.ok) << r.value.dump();
            ASSERT_EQ(abertos.size(), antes + 1);
            EXPECT_EQ(abertos.back(), c.entregue);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.value, Json("Not allowed to open url " + std::string(c.url)));
            EXPECT_EQ(abertos.size(), antes);
        }
    }
}

// Another application (mail, telephone) is launched through the opener once for each
// document: a simulated page has no user to make a gesture. Web addresses have no limit.
TEST_F(ComandosFixture, TheOpenerLaunchesOneOtherApplicationForEachDocument) {
    nova_pagina();
    const auto antes = s.mundo.opened_urls().size();
    EXPECT_TRUE(chamar("plugin:opener|open_url", Json{{"url", "mailto:a@b.c"}}).ok);
    auto segunda = chamar("plugin:opener|open_url", Json{{"url", "tel:+5511"}});
    EXPECT_FALSE(segunda.ok);
    EXPECT_EQ(segunda.value, Json("Not allowed to open url tel:+5511 without a gesture of the user"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(
            chamar("plugin:opener|open_url", Json{{"url", "https://x.example/" + std::to_string(i)}}).ok);
    }
    nova_pagina();
    EXPECT_TRUE(chamar("plugin:opener|open_url", Json{{"url", "tel:+5511"}}).ok);
    const auto abertos = s.mundo.opened_urls();
    EXPECT_EQ(std::vector<std::string>(abertos.begin() + static_cast<std::ptrdiff_t>(antes), abertos.end()),
              (std::vector<std::string>{"mailto:a@b.c", "https://x.example/0", "https://x.example/1",
                                        "https://x.example/2", "tel:+5511"}));
}

}  // namespace
