#include <gtest/gtest.h>

#include <algorithm>

#include "app_simulado.h"

namespace {

using namespace std::chrono_literals;
using platform::TrayIconEvent;

TrayIconEvent clique(TrayIconEvent::Button botao = TrayIconEvent::Button::left,
                     TrayIconEvent::State estado = TrayIconEvent::State::up,
                     TrayIconEvent::Kind tipo = TrayIconEvent::Kind::click) {
    TrayIconEvent e;
    e.kind = tipo;
    e.button = botao;
    e.state = estado;
    return e;
}

// Probes of the page evaluated after `desde`.
std::size_t sondagens_desde(const AppSimulado& s, platform::Instant desde) {
    auto avaliacoes = s.mundo.evaluations();
    return static_cast<std::size_t>(std::count_if(avaliacoes.begin(), avaliacoes.end(), [&](const auto& a) {
        return pagina_velto::e_sonda(a.script) && a.at >= desde;
    }));
}

// A started program whose start-up check has come and gone, with the window in `visivel`.
struct JanelaFixture : testing::Test {
    AppSimulado s;
    void preparar(bool visivel) {
        ASSERT_TRUE(s.iniciar());
        s.mundo.run_for(45s);  // the first load, its check and the start-up check are over
        if (!visivel) {
            s.mundo.run_on_ui([&] { (void)platform::hide_window(*platform::find_webview_window(s.handle(), "main")); });
        }
        ASSERT_EQ(s.janela_visivel(), visivel);
    }
};

struct Transicao {
    const char* nome;
    bool visivel_antes;
    std::function<void(AppSimulado&)> evento;
    bool visivel_depois;
    bool verificacao;  // a check follows 0.5 s later
    bool recarrega;    // the page is loaded anew
};

class Estados : public JanelaFixture, public testing::WithParamInterface<Transicao> {};

TEST_P(Estados, FollowTheWindowAndTrayStateMachine) {
    const auto& t = GetParam();
    preparar(t.visivel_antes);
    auto navegacoes_antes = s.mundo.window("main")->navigations.size();
    platform::Instant inicio = s.mundo.now();
    t.evento(s);
    EXPECT_EQ(s.janela_visivel(), t.visivel_depois);
    s.mundo.run_for(400ms);
    EXPECT_EQ(sondagens_desde(s, inicio), 0u) << "no check before half a second";
    s.mundo.run_for(200ms);
    EXPECT_EQ(sondagens_desde(s, inicio) > 0, t.verificacao);
    EXPECT_EQ(s.mundo.window("main")->navigations.size() > navegacoes_antes, t.recarrega);
}

auto menu(const char* id) {
    return [id](AppSimulado& s) { s.mundo.choose_menu_item(id); };
}
auto bandeja(TrayIconEvent e) {
    return [e](AppSimulado& s) { s.mundo.click_tray(e); };
}
auto segunda_instancia(std::vector<std::string> args) {
    return [args](AppSimulado& s) { s.mundo.second_start(args, "/tmp"); };
}
void fechar(AppSimulado& s) { EXPECT_FALSE(s.mundo.request_close("main")); }

INSTANTIATE_TEST_SUITE_P(
    Tabela, Estados,
    testing::Values(
        Transicao{"hidden_tray_left_click", false, bandeja(clique()), true, true, false},
        Transicao{"hidden_show", false, menu("show"), true, true, false},
        Transicao{"hidden_second_start", false, segunda_instancia({"/usr/bin/velto"}), true, true, false},
        Transicao{"hidden_second_start_in_background", false,
                  segunda_instancia({"/usr/bin/velto", "--velto-background"}), true, true, false},
        Transicao{"hidden_reload", false, menu("reload"), true, false, true},
        Transicao{"visible_tray_left_click", true, bandeja(clique()), false, false, false},
        Transicao{"visible_close_request", true, fechar, false, false, false},
        Transicao{"visible_show", true, menu("show"), true, true, false},
        Transicao{"visible_second_start", true, segunda_instancia({}), true, true, false},
        Transicao{"visible_reload", true, menu("reload"), true, false, true},
        Transicao{"visible_unknown_menu_item", true, [](AppSimulado& s) { s.mundo.send_menu_event("Show"); }, true,
                  false, false},
        Transicao{"visible_right_click", true, bandeja(clique(TrayIconEvent::Button::right)), true, false, false},
        Transicao{"visible_middle_click", true, bandeja(clique(TrayIconEvent::Button::middle)), true, false, false},
        Transicao{"visible_left_press", true, bandeja(clique(TrayIconEvent::Button::left, TrayIconEvent::State::down)),
                  true, false, false},
        Transicao{"hidden_double_click", false,
                  bandeja(clique(TrayIconEvent::Button::left, TrayIconEvent::State::up,
                                 TrayIconEvent::Kind::double_click)),
                  false, false, false},
        Transicao{"hidden_pointer_enters", false,
                  bandeja(clique(TrayIconEvent::Button::left, TrayIconEvent::State::up, TrayIconEvent::Kind::enter)),
                  false, false, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(JanelaFixture, AMinimisedWindowIsHiddenByATrayClickAndComesBackRestoredAndFocused) {
    preparar(true);
    s.mundo.minimize("main");
    s.mundo.click_tray(clique());
    EXPECT_FALSE(s.janela_visivel());
    s.mundo.click_tray(clique());
    auto janela = s.mundo.window("main");
    EXPECT_TRUE(janela->visible);
    EXPECT_FALSE(janela->minimized);
    EXPECT_TRUE(janela->focused);
}

TEST_F(JanelaFixture, AFailedVisibilityQueryCountsAsHidden) {
    preparar(true);
    platform::Instant inicio = s.mundo.now();
    s.mundo.fail_window_ops("main", true);
    s.mundo.click_tray(clique());
    s.mundo.run_for(1s);
    // Handled as not visible: shown (the operations fail, unlogged) and a check follows.
    EXPECT_GT(sondagens_desde(s, inicio), 0u);
    EXPECT_FALSE(s.mundo.exit_code().has_value());
}

TEST_F(JanelaFixture, QuitEndsWithZeroWithoutHidingTheWindow) {
    preparar(true);
    s.mundo.choose_menu_item("quit");
    s.mundo.run_for(10ms);
    EXPECT_EQ(s.mundo.exit_code(), std::optional<int>(0));
    EXPECT_TRUE(s.janela_visivel());
}

TEST_F(JanelaFixture, RepeatedShowsStartOneCheck) {
    preparar(false);
    platform::Instant inicio = s.mundo.now();
    s.mundo.choose_menu_item("show");
    s.mundo.second_start({}, "/");
    s.mundo.click_tray(clique());  // hides again; no check of its own
    s.mundo.choose_menu_item("show");
    s.mundo.run_for(1s);
    EXPECT_EQ(sondagens_desde(s, inicio), 1u);
}

}  // namespace
