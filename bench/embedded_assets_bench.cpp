// The fallback page's cost per request: decoding it alone, and the whole
// answer on the app origin (lookup, decode, sniffing, headers).
#include <benchmark/benchmark.h>

#include "context/embedded_assets.hpp"
#include "shell/asset_protocol.hpp"

namespace {

using namespace kestrovia;

void get_asset(benchmark::State& state) {
    const context::EmbeddedAssets assets = context::make_embedded_assets();
    for (auto _ : state) {
        auto page = assets.get_asset("/index.html");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(get_asset);

void serve_request(benchmark::State& state, const char* address) {
    const context::EmbeddedAssets assets = context::make_embedded_assets();
    for (auto _ : state) {
        auto response = shell::serve_asset(
            {.address = address, .assets = assets, .allow_origin = "https://app.kestrovia.de"});
        benchmark::DoNotOptimize(response);
    }
}
// The root finds the page at once; another path misses three times first.
BENCHMARK_CAPTURE(serve_request, root, "/");
BENCHMARK_CAPTURE(serve_request, other_path, "/foo/bar");

}  // namespace

BENCHMARK_MAIN();
