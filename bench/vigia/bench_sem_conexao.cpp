// Building the offline page: the template filled in, percent-encoded into a data URL,
// and that URL parsed, as the liveness check does before it navigates to it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/url/url.h"
#include "vigia/sem_conexao.h"

namespace {

// The address the retry link points at: a typical page of the remote application, and
// one whose fragment needs escaping in the page.
constexpr const char* DESTINO_SIMPLES = "https://velto.tarvo.example/painel/pedidos";
constexpr const char* DESTINO_ESCAPADO = "https://velto.tarvo.example/painel#a=1&b=\"<2>\"";

void BM_montar_pagina(benchmark::State& state, const char* destino) {
    for (auto _ : state) {
        std::string pagina = montar_pagina_sem_conexao(120, destino);
        benchmark::DoNotOptimize(pagina);
    }
}
BENCHMARK_CAPTURE(BM_montar_pagina, simples, DESTINO_SIMPLES);
BENCHMARK_CAPTURE(BM_montar_pagina, escapado, DESTINO_ESCAPADO);

void BM_montar_url(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string url = montar_url_sem_conexao(10, DESTINO_SIMPLES);
        bytes = url.size();
        benchmark::DoNotOptimize(url);
    }
    state.counters["bytes_url"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_montar_url);

// What one offline page costs the check thread before the navigation is handed over.
void BM_montar_url_e_analisar(benchmark::State& state) {
    for (auto _ : state) {
        auto url = platform::parse_url(montar_url_sem_conexao(10, DESTINO_SIMPLES));
        if (!url) {
            state.SkipWithError("the offline page's data URL does not parse");
            break;
        }
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_montar_url_e_analisar);

}  // namespace
