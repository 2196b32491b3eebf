// The time to build the permission catalogue, the bulk of building the
// application context.
#include "context/permission_catalogue.hpp"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

void make_permission_catalogue(benchmark::State& state) {
    std::optional<kestrovia::context::PermissionCatalogue> catalogue;
    for (auto _ : state) {
        catalogue = kestrovia::context::make_permission_catalogue();
        benchmark::DoNotOptimize(*catalogue);
        // Releasing it is not part of the build.
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(make_permission_catalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
