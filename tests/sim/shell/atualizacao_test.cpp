// The update task on the simulated backend, with the feed and the package on a local HTTP
// server: what it shows and what it asks for when a service is missing or when the
// program file cannot be replaced by this user.
#include "shell/atualizacao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contexto/contexto_app.h"
#include "contexto/contexto_plataforma.h"
#include "platform/builder.h"
#include "platform/services.h"
#include "platform/sim/sim.h"
#include "sim/pagina_velto.h"
#include "unit/updater/local_http_server.h"
#include "unit/updater/other_user.h"

namespace {

using updater_test::LocalHttpServer;

struct Plugins {
    bool notificacoes = true;
    bool atualizador = true;
};

// An application with the notification and updater plug-ins that `plugins` names, and
// the program's context pointed at the local feed, which offers 0.3.0 with a package
// that is not there (so nothing is ever installed over the test program).
class TarefaDeAtualizacao : public ::testing::Test {
protected:
    void SetUp() override {
        servidor_.answer(
            "/latest.json", 200,
            platform::Json{{"version", "0.3.0"}, {"url", servidor_.url("/pacote")}, {"signature", "c2ln"}}
                .dump());
        servidor_.answer("/pacote", 404, "");
    }

    void construir(Plugins plugins) {
        pagina_velto::instalar(mundo_);
        auto builder = platform::create_app_builder();
        if (plugins.notificacoes) {
            platform::add_plugin(builder, platform::prepare_notification_plugin());
        }
        if (plugins.atualizador) {
            platform::add_plugin(builder, platform::prepare_updater_plugin());
        }
        ContextoApp contexto = montar_contexto(RecursosEmbutidos{});
        contexto.configuracao.atualizacao["updater"]["endpoints"] =
            platform::Json::array({servidor_.url("/latest.json")});
        auto construido =
            platform::build_application(std::move(builder), contexto_da_plataforma(std::move(contexto)));
        ASSERT_TRUE(construido.ok()) << construido.error().text;
        app_.emplace(std::move(*construido));
    }

    // Runs the task to its end and gives what it wrote on standard error.
    std::string verificar() {
        testing::internal::CaptureStderr();
        verificar_atualizacao(*app_);
        return testing::internal::GetCapturedStderr();
    }

    std::vector<std::string> pedidos() const {
        std::vector<std::string> caminhos;
        for (const auto& pedido : servidor_.requests()) {
            caminhos.push_back(pedido.path);
        }
        return caminhos;
    }

    std::vector<std::string> notificacoes() const {
        std::vector<std::string> vistas;
        for (const auto& n : mundo_.notifications()) {
            vistas.push_back(n.title + " | " + n.body);
        }
        return vistas;
    }

    LocalHttpServer servidor_;
    platform::sim::World mundo_;
    std::optional<platform::App> app_;
};

const std::string OFERTA = "Velto - Atualizacao | v0.3.0 disponível. Baixando em segundo plano\u2026";

TEST_F(TarefaDeAtualizacao, WithEveryServiceAnOfferIsShownBeforeTheDownload) {
    construir({});
    EXPECT_EQ(verificar(), "");
    EXPECT_EQ(notificacoes(), std::vector<std::string>{OFERTA});
    EXPECT_EQ(pedidos(), (std::vector<std::string>{"/latest.json", "/pacote"}));
}

TEST_F(TarefaDeAtualizacao, AProgramFileThisUserCannotReplaceEndsTheCheckBeforeAnythingIsAskedOrShown) {
    if (!updater_test::running_as_root()) {
        GTEST_SKIP() << "needs root, who checks as another user that may not write the test program's folder";
    }
    construir({});
    std::string erro;
    ASSERT_TRUE(updater_test::as_other_user([&] { erro = verificar(); }));
    EXPECT_EQ(erro, "");
    EXPECT_EQ(notificacoes(), std::vector<std::string>{});
    EXPECT_EQ(pedidos(), std::vector<std::string>{});
}

TEST_F(TarefaDeAtualizacao, AMissingServiceStopsTheTaskWithItsName) {
    struct Caso {
        const char* nome;
        Plugins plugins;
        const char* mensagem;
        std::vector<std::string> pedidos;
    };
    const Caso casos[] = {
        // The offer is found; the task stops where it would tell the user, before the download.
        {"notification", {.notificacoes = false}, "serviço ausente: notification\n", {"/latest.json"}},
        {"updater", {.atualizador = false}, "serviço ausente: updater\n", {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        construir(caso.plugins);
        const std::size_t antes = servidor_.requests().size();
        EXPECT_EQ(verificar(), caso.mensagem);
        std::vector<std::string> novos = pedidos();
        novos.erase(novos.begin(), novos.begin() + static_cast<std::ptrdiff_t>(antes));
        EXPECT_EQ(novos, caso.pedidos);
        EXPECT_EQ(notificacoes(), std::vector<std::string>{});
        app_.reset();
    }
}

}  // namespace
