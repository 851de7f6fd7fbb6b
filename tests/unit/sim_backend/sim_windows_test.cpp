// Windows, the tray and the loop's end on the simulated backend.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/tray.h"
#include "sim_app.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::WindowOp;
using sim_test::SimApp;

// visible, minimised, focused
using WindowState = std::tuple<bool, bool, bool>;

// A missing window adds a non-fatal failure and gives all false, so a step loop can go on.
WindowState state_of(const SimApp& s) {
    auto w = s.world.window("main");
    EXPECT_TRUE(w);
    return w ? WindowState{w->visible, w->minimized, w->focused} : WindowState{};
}

TEST(SimWindows, ShowRestoreFocusAndHideFollowTheWindowManagersRules) {
    SimApp s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    auto win = s.main_window();
    // Runs one window operation on the simulated UI thread. It expects success even when the step
    // says the operation does nothing: an ignored request still reports ok.
    auto on_ui = [&](auto op) { s.world.run_on_ui([&] { EXPECT_TRUE(op(win).ok()); }); };
    struct Step {
        const char* name;
        std::function<void()> act;
        WindowState after;
    };
    // Each step starts from the state the previous step left, so the order matters; for example,
    // "hide keeps it minimised" needs the earlier minimise.
    const std::vector<Step> steps{
        {"focus while hidden does nothing", [&] { on_ui(platform::focus_window); }, {false, false, false}},
        {"show", [&] { on_ui(platform::show_window); }, {true, false, false}},
        {"focus", [&] { on_ui(platform::focus_window); }, {true, false, true}},
        {"the user minimises", [&] { s.world.minimize("main"); }, {true, true, false}},
        {"hide keeps it minimised", [&] { on_ui(platform::hide_window); }, {false, true, false}},
        {"show", [&] { on_ui(platform::show_window); }, {true, true, false}},
        {"focus while minimised does nothing", [&] { on_ui(platform::focus_window); }, {true, true, false}},
        {"restore", [&] { on_ui(platform::restore_minimized_window); }, {true, false, false}},
        {"focus", [&] { on_ui(platform::focus_window); }, {true, false, true}},
        {"hide drops the focus", [&] { on_ui(platform::hide_window); }, {false, false, false}},
    };
    // The configured window starts hidden, unminimised and unfocused.
    EXPECT_EQ(state_of(s), (WindowState{false, false, false}));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(state_of(s), step.after);
        // A minimised window counts as visible.
        s.world.run_on_ui([&] {
            auto visible = platform::query_window_visibility(win);
            ASSERT_TRUE(visible.ok());
            EXPECT_EQ(visible.value(), std::get<0>(step.after));
        });
    }

    // From here every operation on main fails. show returns an error and changes nothing, but it
    // is still recorded as an operation with ok false.
    s.world.fail_window_ops("main", true);
    s.world.run_on_ui([&] {
        EXPECT_FALSE(platform::show_window(win).ok());
        EXPECT_FALSE(platform::query_window_visibility(win).ok());
    });
    EXPECT_EQ(state_of(s), (WindowState{false, false, false}));
    auto ops = s.world.window("main")->operations;
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().op, WindowOp::show);
    EXPECT_FALSE(ops.back().ok);
}

TEST(SimWindows, ACloseRequestGoesToThePlatformWhichMayVetoIt) {
    SimApp s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    // The window is shown first, so the hidden state after the veto comes from the handler.
    s.world.run_on_ui([&] { ASSERT_TRUE(platform::show_window(s.main_window()).ok()); });

    // The veto flag is shared with SimApp's close handling. While it is set, request_close returns
    // false.
    s.veto_close->store(true);
    EXPECT_FALSE(s.world.request_close("main"));
    EXPECT_EQ(state_of(s), (WindowState{false, false, false}));  // the handler hid it instead

    s.veto_close->store(false);
    // Without the veto, the window is gone both from the world and from the application's lookup.
    EXPECT_TRUE(s.world.request_close("main"));
    EXPECT_FALSE(s.world.window("main"));
    EXPECT_FALSE(platform::find_webview_window(*s.app, "main"));
    // Both requests are logged and only the second destroys the window. All entries are at 0 ms
    // because no virtual time ran.
    EXPECT_EQ(s.events->matching("close"),
              (std::vector<std::string>{"close requested main @0", "close requested main @0"}));
    EXPECT_EQ(s.events->matching("destroyed"), (std::vector<std::string>{"destroyed main @0"}));
}

TEST(SimTray, ClicksAndMenuChoicesReachTheIconsCallbacks) {
    SimApp s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    auto ev = s.events;
    // Builds fresh attributes on each call, because they are needed again for the failing creation
    // at the end.
    auto attributes = [ev] {
        platform::TrayIconAttributes a;
        a.tooltip = "Velto";
        a.menu =
            platform::Menu{{{"show", "Mostrar", true, std::nullopt}, {"quit", "Sair", false, std::nullopt}}};
        a.on_menu_event = [ev](const platform::AppHandle&, const platform::MenuEvent& e) {
            ev->add("menu " + e.id);
        };
        a.on_icon_event = [ev](const platform::TrayIcon& icon, const platform::TrayIconEvent& e) {
            // Button and state are logged as their integer values.
            ev->add("icon " + icon.id() + " button " + std::to_string(static_cast<int>(e.button)) +
                    " state " + std::to_string(static_cast<int>(e.state)));
        };
        return a;
    };
    s.world.run_on_ui([&] {
        auto icon = platform::create_tray_icon(attributes(), *s.app);
        ASSERT_TRUE(icon.ok()) << icon.error().text;
    });
    ASSERT_EQ(s.world.trays().size(), 1u);
    // The icon's id comes from the world and is used to build the expected lines.
    const std::string id = s.world.trays()[0].id;
    EXPECT_EQ(s.world.trays()[0].attributes.tooltip, "Velto");

    using E = platform::TrayIconEvent;
    auto click = [](E::Button button, E::State state) {
        E e;
        e.button = button;
        e.state = state;
        return e;
    };
    // The three clicks all reach on_icon_event, whatever their button or state.
    s.world.click_tray(click(E::Button::left, E::State::up));
    s.world.click_tray(click(E::Button::left, E::State::down));
    s.world.click_tray(click(E::Button::right, E::State::up));
    // A released left click (the menu opens on left clicks) and a released right click.
    EXPECT_EQ(s.world.trays()[0].menu_openings, 2);

    // choose_menu_item reports whether the item could be chosen. Only an enabled item in the menu
    // reaches the callback.
    EXPECT_TRUE(s.world.choose_menu_item("show"));
    EXPECT_FALSE(s.world.choose_menu_item("quit"));    // disabled
    EXPECT_FALSE(s.world.choose_menu_item("reload"));  // not in the menu
    // send_menu_event skips that check, so "reload" reaches on_menu_event anyway.
    s.world.send_menu_event("reload");
    // From the three clicks: left maps to button 0 and right to button 1, up to state 0 and down
    // to state 1. The failed choices add no line.
    EXPECT_EQ(s.events->lines(),
              (std::vector<std::string>{
                  "navigate " + sim_test::BASE + " @0", "started main " + sim_test::BASE + " @0",
                  "icon " + id + " button 0 state 0 @0", "icon " + id + " button 0 state 1 @0",
                  "icon " + id + " button 1 state 0 @0", "menu show @0", "menu reload @0"}));

    // Once the tray fails, creating an icon returns an error.
    s.world.fail_tray(true);
    s.world.run_on_ui([&] { EXPECT_FALSE(platform::create_tray_icon(attributes(), *s.app).ok()); });
}

TEST(SimLoop, AnExitAskedForOnAnotherThreadEndsTheLoopWithItsCode) {
    SimApp s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    // The handle is copied into the thread so that it does not depend on s.
    auto handle = *s.app;
    auto t = platform::start_thread([handle] {
        platform::pause_current_thread(3s);
        platform::exit_application(handle, 7);
    });
    ASSERT_TRUE(t.ok());

    // Nothing has asked to exit before virtual time runs.
    EXPECT_FALSE(s.world.exit_code());
    s.world.run_for(10s);
    EXPECT_EQ(s.world.exit_code(), 7);
    // The exit comes at 3 s, yet run_for still reaches the full ten seconds.
    EXPECT_EQ(s.world.now(), platform::sim::World::START + 10s);
    EXPECT_TRUE(platform::wait_for_thread(t.value()).ok());
    // After the loop has ended, run_on_ui throws logic_error.
    EXPECT_THROW(s.world.run_on_ui([] {}), std::logic_error);
}

}  // namespace
