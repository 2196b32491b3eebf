// How long the reading thread is held by reading the largest page message the
// bound lets through, in the shapes that cost most: one long string, many
// small arrays (an allocation each), and nesting to the depth bound.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/bridge_script.hpp"
#include "shell/invoke_bridge.hpp"

namespace {

using namespace kestrovia;

std::string envelope(const std::string& payload) {
    return R"({"cmd":"x","callback":1,"error":2,"__kestroviaInvokeKey":"k",)"
           R"("__kestroviaPageAddress":"https://app.kestrovia.de/dashboard","payload":)" +
           payload + "}";
}

// Fills the payload up to the bound with `unit` separated by commas.
std::string filled(std::string_view unit) {
    std::string items;
    while (items.size() + unit.size() + 200 < shell::max_page_message_bytes) {
        items += unit;
        items += ',';
    }
    items += "0";
    return envelope("[" + items + "]");
}

void read_page_message(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        auto call = shell::read_page_message(message, "https://app.kestrovia.de/dashboard");
        if (!call) {
            state.SkipWithError(call.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(call);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

const std::string long_string =
    envelope('"' + std::string(shell::max_page_message_bytes - 200, 'x') + '"');
const std::string small_arrays = filled("[]");
const std::string small_numbers = filled("1");
const std::string deepest = envelope(std::string(shell::max_json_depth - 1, '[') +
                                     std::string(shell::max_json_depth - 1, ']'));

BENCHMARK_CAPTURE(read_page_message, long_string, long_string)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_page_message, small_arrays, small_arrays)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_page_message, small_numbers, small_numbers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_page_message, deepest, deepest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
