// Building the application context, as start-up does once on its own thread: the
// configuration, the permission manifests, the resolved grants with their compiled
// address patterns, and the default window icon.
#include <benchmark/benchmark.h>

#include "contexto/contexto_app.h"

namespace {

void BM_montar_contexto(benchmark::State& state) {
    for (auto _ : state) {
        ContextoApp contexto = montar_contexto(RecursosEmbutidos{});
        benchmark::DoNotOptimize(contexto);
    }
}
BENCHMARK(BM_montar_contexto)->Unit(benchmark::kMicrosecond);

}  // namespace
