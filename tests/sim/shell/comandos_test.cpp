#include <gtest/gtest.h>

#include "app_simulado.h"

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
        CasoResposta{"vivo_number", "velto_vivo", R"({"endereco":5})", false,
                     "invalid args `endereco` for command `velto_vivo`: invalid type: integer `5`, expected a string"},
        CasoResposta{"vivo_null", "velto_vivo", R"({"endereco":null})", false,
                     "invalid args `endereco` for command `velto_vivo`: invalid type: null, expected a string"},
        CasoResposta{"vivo_missing", "velto_vivo", R"({})", false,
                     "invalid args `endereco` for command `velto_vivo`: command velto_vivo missing required key endereco"},
        CasoResposta{"notificacao", "mostrar_notificacao", R"({"input":{"title":"A","body":"B","tipo":"x"}})", true, ""},
        CasoResposta{"notificacao_array", "mostrar_notificacao", R"({"input":["A","B",null,"T"]})", true, ""},
        CasoResposta{"notificacao_missing_input", "mostrar_notificacao", R"({})", false,
                     "invalid args `input` for command `mostrar_notificacao`: command mostrar_notificacao missing "
                     "required key input"},
        CasoResposta{"notificacao_no_tipo", "mostrar_notificacao", R"({"input":{"title":"A","body":"B"}})", false,
                     "invalid args `input` for command `mostrar_notificacao`: missing field `tipo`"},
        CasoResposta{"notificacao_string", "mostrar_notificacao", R"({"input":"oi"})", false,
                     "invalid args `input` for command `mostrar_notificacao`: invalid type: string \"oi\", expected "
                     "struct NotifInput"},
        CasoResposta{"other_case", "Mostrar_notificacao", R"({})", false, "Command Mostrar_notificacao not found"},
        CasoResposta{"suffix", "velto_vivo2", R"({})", false, "Command velto_vivo2 not found"},
        CasoResposta{"unknown", "outra_coisa", R"({})", false, "Command outra_coisa not found"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ComandosFixture, NotificationsCarryTitleAndBodyAsSent) {
    auto antes = s.mundo.notifications().size();
    EXPECT_TRUE(chamar("mostrar_notificacao", Json::parse(R"({"input":{"title":"A","body":"B","tipo":"x"}})")).ok);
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
    EXPECT_EQ(r.value, Json("invalid args `endereco` for command `velto_vivo`: command velto_vivo expected a value "
                            "for key endereco but the IPC call used a bytes payload"));
}

TEST_F(ComandosFixture, VeltoVivoRecordsTheSignalOfTheRemoteOriginOnly) {
    auto vigia = s.vigia();
    auto ultimo = [&] {
        auto g = vigia->ultimo_endereco.travar();
        return g->has_value() ? platform::serialize_url(**g) : std::string();
    };
    s.mundo.run_for(2s);
    ASSERT_TRUE(chamar("velto_vivo", Json::parse(R"({"endereco":"https://velto.tarvo.example/caixa?x=1"})")).ok);
    EXPECT_EQ(ultimo(), "https://velto.tarvo.example/caixa?x=1");
    ASSERT_TRUE(chamar("velto_vivo", Json::parse(R"({"endereco":"https://outro.example/y"})")).ok);
    EXPECT_EQ(ultimo(), "https://velto.tarvo.example/caixa?x=1");
}

TEST_F(ComandosFixture, ForeignPagesCannotCallTheProgramsCommands) {
    auto r = chamar("velto_vivo", Json::parse(R"({"endereco":"https://velto.tarvo.example/"})"), "https://outro.example");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json("Command velto_vivo not allowed by ACL"));
    auto n = chamar("mostrar_notificacao", Json::parse(R"({"input":["A","B",null,"T"]})"), "http://127.0.0.2:47231");
    EXPECT_FALSE(n.ok);
}

TEST_F(ComandosFixture, AlertEventsFromThePageBecomeNotifications) {
    auto antes = s.mundo.notifications().size();
    auto emitir = [&](const char* payload) {
        return chamar("plugin:event|emit", Json{{"event", "tarvo:alerta"}, {"payload", Json::parse(payload)}});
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

}  // namespace
