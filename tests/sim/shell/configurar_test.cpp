#include <gtest/gtest.h>

#include "app_simulado.h"
#include "vigia/vigia.h"

namespace {

using namespace std::chrono_literals;

struct CasoBandeira {
    const char* nome;
    std::vector<std::string> argumentos;
    bool escondida;
};

class Bandeira : public testing::TestWithParam<CasoBandeira> {};

// The window stays hidden only when some argument, the program's path included, is the
// flag byte for byte; everything else is set up the same either way.
TEST_P(Bandeira, DecidesWhetherTheWindowIsShown) {
    const auto& caso = GetParam();
    AppSimulado s(caso.argumentos);
    ASSERT_TRUE(s.iniciar());
    EXPECT_EQ(s.janela_visivel(), !caso.escondida);

    auto autostart = s.mundo.autostart();
    EXPECT_TRUE(autostart.enabled);
    EXPECT_EQ(autostart.extra_args, std::vector<std::string>{"--velto-background"});

    auto bandejas = s.mundo.trays();
    ASSERT_EQ(bandejas.size(), 1u);
    const auto& bandeja = bandejas[0].attributes;
    EXPECT_EQ(bandeja.tooltip, "Velto");
    ASSERT_TRUE(bandeja.icon.has_value());
    EXPECT_EQ(bandeja.icon->width, 32u);
    EXPECT_EQ(bandeja.icon->rgba.size(), 4096u);
    EXPECT_TRUE(bandeja.show_menu_on_left_click);
    ASSERT_TRUE(bandeja.menu.has_value());
    ASSERT_EQ(bandeja.menu->items.size(), 3u);
    EXPECT_EQ(bandeja.menu->items[0].id, "show");
    EXPECT_EQ(bandeja.menu->items[0].caption, "Abrir Velto");
    EXPECT_EQ(bandeja.menu->items[1].id, "reload");
    EXPECT_EQ(bandeja.menu->items[1].caption, "Recarregar o Velto");
    EXPECT_EQ(bandeja.menu->items[2].id, "quit");
    EXPECT_EQ(bandeja.menu->items[2].caption, "Sair do Velto");
    for (const auto& item : bandeja.menu->items) {
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.accelerator.has_value());
    }

    // The start-up check comes 30 s after setup whether or not the window is shown.
    s.mundo.run_for(29s);
    std::size_t ate_29 = s.mundo.evaluations().size();
    s.mundo.run_for(2s);
    EXPECT_GT(s.mundo.evaluations().size(), ate_29);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Bandeira,
    testing::Values(CasoBandeira{"none", {"/usr/bin/velto"}, false},
                    CasoBandeira{"alone", {"/usr/bin/velto", "--velto-background"}, true},
                    CasoBandeira{"among_others", {"/usr/bin/velto", "-x", "--velto-background", "y"}, true},
                    CasoBandeira{"twice", {"/usr/bin/velto", "--velto-background", "--velto-background"}, true},
                    CasoBandeira{"as_program_path", {"--velto-background"}, true},
                    CasoBandeira{"other_case", {"/usr/bin/velto", "--Velto-Background"}, false},
                    CasoBandeira{"with_value", {"/usr/bin/velto", "--velto-background=1"}, false},
                    CasoBandeira{"trailing_blank", {"/usr/bin/velto", "--velto-background "}, false},
                    CasoBandeira{"non_utf8_neighbour", {"/usr/bin/velto", "\xff\xfe--velto", "--velto-background"}, true},
                    CasoBandeira{"non_utf8_look_alike", {"/usr/bin/velto", "--velto-background\xff"}, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Configurar, SetsTheLoadingMarkBeforeThePageHasLoaded) {
    AppSimulado s;
    s.mundo.set_page_model([](const platform::Url&) {
        platform::sim::PageBehaviour b;
        b.load_time = std::chrono::seconds(20);
        return b;
    });
    ASSERT_TRUE(s.iniciar());
    auto vigia = s.vigia();
    ASSERT_TRUE(vigia);
    auto marcado = [&] { return vigia->carregando_desde.travar()->has_value(); };
    EXPECT_TRUE(marcado());
    s.mundo.run_for(21s);
    EXPECT_FALSE(marcado());
}

TEST(Configurar, AFailedAutostartRegistrationChangesNothing) {
    AppSimulado s;
    s.mundo.fail_autostart(true);
    ASSERT_TRUE(s.iniciar());
    EXPECT_EQ(s.mundo.trays().size(), 1u);
    EXPECT_TRUE(s.janela_visivel());
    EXPECT_FALSE(s.mundo.exit_code().has_value());
}

TEST(Configurar, ATrayThatCannotBeBuiltStopsTheProgramAfterTheWindowWasShown) {
    AppSimulado s;
    s.mundo.fail_tray(true);
    ASSERT_TRUE(s.iniciar());
    s.mundo.run_for(1s);
    EXPECT_TRUE(s.janela_visivel());
    EXPECT_EQ(s.mundo.exit_code(), std::optional<int>(1));
    // Steps after the tray did not run: no check is ever started.
    s.mundo.run_for(40s);
    EXPECT_TRUE(s.mundo.evaluations().empty());
}

// Threads of the program that still sleep as its world ends (the first check's delay;
// a check that waits for a page that never answers) end with it and let the program go.
TEST(Configurar, AnEndedProgramGoesWithItsWorldWhileItsThreadsSleep) {
    for (const bool pagina_responde : {true, false}) {
        SCOPED_TRACE(pagina_responde ? "the delay sleeps" : "a check sleeps");
        std::weak_ptr<Vigia> vigia;
        {
            AppSimulado s;
            s.mundo.set_page_model([pagina_responde](const platform::Url&) {
                platform::sim::PageBehaviour b;
                b.hangs = !pagina_responde;
                return b;
            });
            ASSERT_TRUE(s.iniciar());
            s.mundo.run_for(pagina_responde ? 10s : 45s);
            vigia = s.vigia();
            ASSERT_FALSE(vigia.expired());
            EXPECT_EQ(vigia.lock()->verificando.load(), !pagina_responde);
        }
        EXPECT_TRUE(vigia.expired());
    }
}

}  // namespace
