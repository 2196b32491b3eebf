// The system's random source.
#pragma once

#include <cstdint>
#include <span>

namespace kestrovia::base {

// Fills `out` from getrandom(2). Blocks only until the kernel's pool is
// seeded, which has long happened once a desktop session runs.
void fill_random(std::span<std::uint8_t> out);

}  // namespace kestrovia::base
