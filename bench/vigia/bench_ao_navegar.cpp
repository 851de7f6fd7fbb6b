// The navigation guard, once per navigation of the web view, with the diagnostic log
// off: on the application assembled as start-up assembles it, on the simulated backend
// (so that the loading mark and the URL opener are the real shared state and services).
// The address arrives parsed, as the web view hands it over.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "lib.h"
#include "platform/app.h"
#include "platform/sim/sim.h"
#include "platform/url/url.h"
#include "sim/pagina_velto.h"
#include "vigia/casca.h"
#include "vigia/log_vigia.h"
#include "vigia/vigia.h"

namespace {

// The program as start-up builds it, its UI loop running and virtual time standing still.
struct AppEmRepouso {
    platform::sim::World mundo;
    std::optional<platform::App> app;
    std::optional<platform::WebviewWindow> principal;

    AppEmRepouso() {
        ::unsetenv(VARIAVEL_LOG_VIGIA);
        mundo.set_arguments({"/usr/bin/velto"});
        pagina_velto::instalar(mundo);
        auto construido = construir_aplicativo();
        if (!construido) {
            return;
        }
        app.emplace(std::move(*construido));
        mundo.start(*app);
        principal = platform::find_webview_window(*app, ROTULO_JANELA_PRINCIPAL);
    }
};

AppEmRepouso& app_em_repouso() {
    static AppEmRepouso a;
    return a;
}

void BM_ao_navegar(benchmark::State& state, const char* endereco) {
    auto& a = app_em_repouso();
    if (!a.principal) {
        state.SkipWithError("the application did not start on the simulated backend");
        return;
    }
    auto alvo = platform::parse_url(endereco);
    if (!alvo) {
        state.SkipWithError("the address does not parse");
        return;
    }
    for (auto _ : state) {
        bool segue = ao_navegar(*a.principal, *alvo);
        benchmark::DoNotOptimize(segue);
    }
}
// The remote application: allowed, and the loading mark is set.
BENCHMARK_CAPTURE(BM_ao_navegar, remota, "https://velto.tarvo.example/painel/pedidos?aba=2");
// A local host: allowed without a mark.
BENCHMARK_CAPTURE(BM_ao_navegar, local, "http://localhost:1420/index.html");
// The offline page: allowed, logged under a short text instead of its 4 KB address.
BENCHMARK_CAPTURE(BM_ao_navegar, sem_conexao, "data:text/html;charset=utf-8,%3C%21DOCTYPE%20html%3E");
// A foreign link: handed to the URL opener (here the simulated one, which records it)
// and cancelled. Bounded, since every call adds a record.
BENCHMARK_CAPTURE(BM_ao_navegar, fora, "https://www.debian.org/")->Iterations(200000);

// The decision alone, without the log call, the mark or the opener.
void BM_decidir_navegacao(benchmark::State& state, const char* endereco) {
    auto alvo = platform::parse_url(endereco);
    if (!alvo) {
        state.SkipWithError("the address does not parse");
        return;
    }
    for (auto _ : state) {
        DecisaoNavegacao d = decidir_navegacao(*alvo);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK_CAPTURE(BM_decidir_navegacao, remota, "https://velto.tarvo.example/painel/pedidos?aba=2");
BENCHMARK_CAPTURE(BM_decidir_navegacao, fora, "https://www.debian.org/");

}  // namespace
