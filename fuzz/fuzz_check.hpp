// What every fuzz target shares: an invariant that does not hold is a crash,
// so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace kestrovia::fuzz {

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `text` up to the first `separator`, and what follows it (empty when there
// is no separator).
inline std::pair<std::string_view, std::string_view> split_once(std::string_view text,
                                                                char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace kestrovia::fuzz

#define FUZZ_REQUIRE(condition) \
    ((condition) ? (void)0 : ::kestrovia::fuzz::invariant_failed(#condition, __FILE__, __LINE__))
