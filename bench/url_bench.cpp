// URL parsing speed: the Web Platform Tests' inputs for URLs per second, and
// long inputs of one construct each, whose time must grow linearly with
// their length (the fitted complexity is printed as "BigO").
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"

namespace {

namespace url = kestrovia::base::url;

// One input together with its base URL, which is parsed in advance so that the timed loop measures
// only the input's own parse.
struct Case {
    std::string input;
    std::optional<url::Url> base;
};

// An absent urltestdata.json gives an empty list, which the benchmark reports as a skip rather
// than a failure.
std::vector<Case> load_wpt_cases() {
    std::vector<Case> cases;
    std::ifstream in(std::filesystem::path(KESTROVIA_CONFORMANCE_DIR) / "urltestdata.json");
    if (!in) {
        return cases;
    }
    for (const auto& entry : nlohmann::json::parse(in)) {
        // Entries that are not objects carry no input and are passed over.
        if (!entry.is_object()) {
            continue;
        }
        Case c{entry.at("input").get<std::string>(), std::nullopt};
        if (!entry.at("base").is_null()) {
            auto base = url::parse(entry.at("base").get<std::string>());
            // An entry whose base fails to parse is dropped, since there would be no base to hand
            // to the timed parse.
            if (!base) {
                continue;
            }
            c.base = *base;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

void BM_ParseWebPlatformTestInputs(benchmark::State& state) {
    // Static, so the file is read and parsed once for every run of this benchmark rather than once
    // per run.
    static const std::vector<Case> cases = load_wpt_cases();
    if (cases.empty()) {
        state.SkipWithError("urltestdata.json not found");
        return;
    }
    for (auto _ : state) {
        for (const Case& c : cases) {
            auto result = url::parse(c.input, c.base ? &*c.base : nullptr);
            benchmark::DoNotOptimize(result);
        }
    }
    // Each parsed URL counts as one item, so the items-per-second figure reads directly as URLs
    // per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
    state.SetLabel("items/s = URLs per second");
}
BENCHMARK(BM_ParseWebPlatformTestInputs);

// Appends whole units until `length` is reached, so the result can run past it by up to one unit
// less a character; the reserve covers that. For example, "%2e%2E/" (7 characters) at length
// 100000 takes 14286 units, which is 100002 characters.
std::string repeat(std::string_view unit, std::size_t length) {
    std::string out;
    out.reserve(length + unit.size());
    while (out.size() < length) {
        out += unit;
    }
    return out;
}

// Each input is `length` characters of one construct inside a URL.
const std::vector<std::pair<const char*, std::function<std::string(std::size_t)>>> shapes = {
    {"dot_dot_segments", [](std::size_t n) { return "http://h/" + repeat("../", n); }},
    {"dot_segments", [](std::size_t n) { return "http://h/" + repeat("./", n) + "x"; }},
    {"encoded_dots", [](std::size_t n) { return "http://h/a/" + repeat("%2e%2E/", n); }},
    {"slashes", [](std::size_t n) { return "http:" + repeat("/", n) + "h/"; }},
    {"backslashes_file", [](std::size_t n) { return "file:" + repeat("\\", n) + "C|/"; }},
    {"percent_path", [](std::size_t n) { return "http://h/" + repeat("%", n); }},
    {"percent_query", [](std::size_t n) { return "http://h/?" + repeat("%", n); }},
    {"percent_host", [](std::size_t n) { return "http://" + repeat("%41", n) + "/"; }},
    {"at_signs", [](std::size_t n) { return "http://" + repeat("a@", n) + "h/"; }},
    {"ipv6_like", [](std::size_t n) { return "http://[" + repeat("1:", n) + "]/"; }},
    {"ipv6_digits", [](std::size_t n) { return "http://[::" + repeat("0", n) + "]/"; }},
    {"ipv4_digits", [](std::size_t n) { return "http://0x" + repeat("0", n) + "1/"; }},
    {"ipv4_dots", [](std::size_t n) { return "http://" + repeat("1.", n) + "1/"; }},
    {"port_digits", [](std::size_t n) { return "http://h:" + repeat("0", n) + "/"; }},
    {"unicode_host", [](std::size_t n) { return "http://" + repeat("\xC3\xBC", n) + "/"; }},
    {"opaque_spaces", [](std::size_t n) { return "sc:" + repeat(" ", n) + "?"; }},
    {"tabs_newlines", [](std::size_t n) { return "http://h/" + repeat("\t\n", n); }},
};

void BM_ParseLongInput(benchmark::State& state, std::size_t shape) {
    // The input is built once, outside the timed loop, from the range argument, so building the
    // string is never timed.
    const std::string input = shapes[shape].second(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = url::parse(input);
        benchmark::DoNotOptimize(result);
    }
    // N is the construct's length, not the full input size, which includes the fixed prefix and
    // suffix; bytes processed use the full size.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// Registers one benchmark per shape during static initialisation, before BENCHMARK_MAIN's main
// runs; `shapes` is defined earlier in this file and so is already built. Three lengths give the
// oN fit three points. The bool exists only to run the lambda.
const bool registered = [] {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        benchmark::RegisterBenchmark((std::string("BM_ParseLongInput/") + shapes[i].first).c_str(),
                                     BM_ParseLongInput, i)
            ->Arg(100'000)
            ->Arg(300'000)
            ->Arg(1'000'000)
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
