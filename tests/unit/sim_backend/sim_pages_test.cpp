// Pages on the simulated backend: navigations through the platform's hooks, loads in
// virtual time, the init script's signal and the liveness probe's answers.
#include <gtest/gtest.h>

#include "assets/textos.h"
#include "sim_app.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::LoadState;
using platform::sim::PageBehaviour;
using sim_test::BASE;
using sim_test::SimApp;
using sim_test::url;

// Renders text as a JSON string value, quotes and escapes included, so that expected lines match
// how JSON arguments and probe answers are written into the event log.
std::string quoted(const std::string& text) {
    return platform::Json(text).dump();
}

// Counts only velto_vivo calls marked as coming from a page script; other commands and calls
// without that mark are ignored.
int page_signals(const platform::sim::World& world) {
    int n = 0;
    for (const auto& call : world.page_calls()) {
        n += call.from_page_script && call.command == "velto_vivo" ? 1 : 0;
    }
    return n;
}

// Evaluates SCRIPT_SINAL in the main window and logs each answer as "probe <json>". The callback
// copies the event log handle, so it stays usable whenever the answer arrives. If the evaluation
// cannot start, the ASSERT records a fatal failure that returns from this helper only.
void probe(SimApp& s) {
    auto ev = s.events;
    auto r = platform::evaluate_script_with_result(s.main_window(), std::string(assets::SCRIPT_SINAL),
                                                   [ev](std::string json) { ev->add("probe " + json); });
    ASSERT_TRUE(r.ok()) << r.error().text;
}

TEST(SimPages, TheStartPageLoadsInVirtualTimeAndSignalsJustBeforeItFinishes) {
    SimApp s;
    // Every URL takes two virtual seconds to load, so the load ends at 2000 ms.
    s.world.set_page_model([](const platform::Url&) {
        PageBehaviour p;
        p.load_time = 2s;
        return p;
    });
    ASSERT_NO_FATAL_FAILURE(s.start());
    auto w = s.world.window("main");
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->visible);  // the configured window is created hidden
    // No virtual time has run yet, so the start page is still loading.
    EXPECT_EQ(w->load, LoadState::loading);
    ASSERT_EQ(w->navigations.size(), 1u);
    EXPECT_TRUE(w->navigations[0].allowed);

    // Running exactly the load time lets the load finish. The expected log puts the page's signal
    // at the same instant, ahead of "finished".
    s.world.run_for(2s);
    const std::string signal = "command velto_vivo {\"endereco\":" + quoted(BASE) + "}";
    EXPECT_EQ(s.events->lines(),
              (std::vector<std::string>{"navigate " + BASE + " @0", "started main " + BASE + " @0",
                                        signal + " @2000", "finished main " + BASE + " @2000"}));
    auto calls = s.world.page_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].reply);
    EXPECT_TRUE(calls[0].reply->ok);  // the application's own origin may call its commands

    // The probe makes the page signal again, then answers with the page's address.
    probe(s);
    // One more second is ample, because both the new signal and the answer are expected at 2010
    // ms, 10 ms after the probe went out.
    s.world.run_for(1s);
    EXPECT_EQ(s.events->matching("command"),
              (std::vector<std::string>{signal + " @2000", signal + " @2010"}));
    EXPECT_EQ(s.events->matching("probe"), (std::vector<std::string>{"probe " + quoted(BASE) + " @2010"}));
    EXPECT_EQ(s.world.window("main")->load, LoadState::loaded);
}

TEST(SimPages, TheProbeIsAnsweredOnlyAsFarAsThePageCan) {
    // A data: URL, whose origin differs from BASE's.
    const std::string offline = "data:text/html;charset=utf-8,%3Cp%3Esem%20conex%C3%A3o%3C/p%3E";
    struct Case {
        const char* name;
        std::string address;
        PageBehaviour page;
        bool freeze;
        std::optional<std::string> answer;
        int signals;  // sent by the page on its own, load and probe together
    };
    // Each behaviour changes one field of the defaults; plain changes none.
    PageBehaviour plain, no_script, hung, unreachable, slow;
    no_script.runs_init_scripts = false;
    hung.hangs = true;
    unreachable.reachable = false;
    slow.load_time = 30s;
    // For example, "alive" expects two signals, one from its load and one from the probe. "frozen
    // after it loaded" keeps only the load's signal. "unreachable" and "still loading" answer
    // null.
    const std::vector<Case> cases{
        {"alive", BASE, plain, false, quoted(BASE), 2},
        {"without the shell's script", BASE, no_script, false, std::nullopt, 0},
        {"hung", BASE, hung, false, std::nullopt, 0},
        {"frozen after it loaded", BASE, plain, true, std::nullopt, 1},
        {"unreachable (engine error page)", BASE, unreachable, false, "null", 0},
        {"still loading", BASE, slow, false, "null", 1},
        {"offline page", offline, plain, false, quoted(platform::url_href(url(offline))), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimApp s;
        // Only the case's own address gets the case's behaviour and every other URL gets the
        // defaults, so the BASE cases shape the start page itself.
        s.world.set_page_model([c](const platform::Url& u) {
            return platform::url_href(u) == platform::url_href(url(c.address)) ? c.page : PageBehaviour{};
        });
        ASSERT_NO_FATAL_FAILURE(s.start());
        // Navigating before any virtual time has run replaces the start page's load.
        if (c.address != BASE) {
            ASSERT_TRUE(platform::navigate_webview(s.main_window(), url(c.address)).ok());
        }
        s.world.run_for(2s);
        // The freeze comes after the two seconds have run, so the frozen page first loads and
        // signals once.
        if (c.freeze) {
            s.world.freeze_page("main");
        }
        probe(s);
        // A full minute lets the 30 s load finish, which is the one signal of "still loading". Its
        // answer is still expected at 2010 ms, so the answer reflects the page as it was when
        // probed.
        s.world.run_for(1min);

        std::vector<std::string> expected;
        // A case without an answer expects no probe line at all, not even a late one.
        if (c.answer) {
            expected.push_back("probe " + *c.answer + " @2010");
        }
        EXPECT_EQ(s.events->matching("probe"), expected);
        EXPECT_EQ(page_signals(s.world), c.signals);
        auto evaluations = s.world.evaluations();
        // Exactly one evaluation was recorded, and e_sonda must accept its script.
        ASSERT_EQ(evaluations.size(), 1u);
        EXPECT_TRUE(pagina_velto::e_sonda(evaluations[0].script));
    }
}

TEST(SimPages, ANavigationStartedDuringALoadReplacesIt) {
    SimApp s;
    s.world.set_page_model([](const platform::Url& u) {
        PageBehaviour p;
        // /lenta loads in five seconds and every other path in one.
        p.load_time = platform::url_pathname(u) == "/lenta" ? 5s : 1s;
        return p;
    });
    ASSERT_NO_FATAL_FAILURE(s.start());
    s.world.run_for(1s);
    // Started at 1000 ms, /lenta would finish at 6000 ms.
    ASSERT_TRUE(platform::navigate_webview(s.main_window(), url(BASE + "lenta")).ok());
    s.world.run_for(1s);
    // rapida starts at 2000 ms, before lenta finishes, so it is expected to finish at 3000 ms.
    ASSERT_TRUE(platform::navigate_webview(s.main_window(), url(BASE + "rapida")).ok());
    // The run reaches 12000 ms, well past 6000 ms, so a missing finish for lenta means it was
    // dropped, not just late.
    s.world.run_for(10s);

    EXPECT_EQ(
        s.events->matching("started"),
        (std::vector<std::string>{"started main " + BASE + " @0", "started main " + BASE + "lenta @1000",
                                  "started main " + BASE + "rapida @2000"}));
    EXPECT_EQ(s.events->matching("finished"),
              (std::vector<std::string>{"finished main " + BASE + " @1000",
                                        "finished main " + BASE + "rapida @3000"}));
    // Only the documents that finished loading signalled.
    EXPECT_EQ(page_signals(s.world), 2);
    EXPECT_EQ(s.world.window("main")->url, url(BASE + "rapida"));
}

TEST(SimPages, ACancelledNavigationIsRecordedAndLeavesThePageAsItWas) {
    SimApp s;
    // The predicate given to start matches fora.example, and the expectations below show such a
    // navigation refused: it is recorded as not allowed and logged as "refuse".
    ASSERT_NO_FATAL_FAILURE(s.start([](const platform::Url& u) { return u.host == "fora.example"; }));
    s.world.run_for(1s);
    ASSERT_TRUE(platform::navigate_webview(s.main_window(), url("https://fora.example/x")).ok());
    s.world.run_for(5s);

    auto w = s.world.window("main");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->url, url(BASE));
    // The refused navigation leaves the loaded start page in place.
    EXPECT_EQ(w->load, LoadState::loaded);
    ASSERT_EQ(w->navigations.size(), 2u);
    EXPECT_TRUE(w->navigations[0].allowed);
    EXPECT_FALSE(w->navigations[1].allowed);
    EXPECT_EQ(w->navigations[1].url, url("https://fora.example/x"));
    // The recorded time is the virtual start plus the one second run before the navigation.
    EXPECT_EQ(w->navigations[1].at, platform::sim::World::START + 1s);
    EXPECT_EQ(s.events->matching("refuse"),
              (std::vector<std::string>{"refuse https://fora.example/x @1000"}));
    EXPECT_EQ(s.events->matching("started"), (std::vector<std::string>{"started main " + BASE + " @0"}));
}

TEST(SimPages, ACallFromAForeignFrameGetsTheApplicationsRefusal) {
    SimApp s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    s.world.run_for(1s);
    // The same command and arguments are sent once from BASE's origin and once from a foreign one.
    auto own = s.world.page_call("main", platform::url_origin(url(BASE)), "velto_vivo", {{"endereco", BASE}});
    auto foreign = s.world.page_call("main", "https://fora.example", "velto_vivo", {{"endereco", BASE}});

    EXPECT_TRUE(own.ok);
    EXPECT_EQ(own.value, platform::Json("ok"));
    EXPECT_FALSE(foreign.ok);
    // Only the call from the application's own origin reached its command handler.
    EXPECT_EQ(s.events->matching("command").size(), 2u);  // the load's signal and the own call
    // Page calls take no virtual time, so the clock still reads one second.
    EXPECT_EQ(s.world.now(), platform::sim::World::START + 1s);
}

}  // namespace
