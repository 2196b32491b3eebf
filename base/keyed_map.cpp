/*
 * Gives each new table on the calling thread its hash keys, drawn once per thread from the random
 * source and kept distinct by bumping k0 after each one.
 */
#include "base/keyed_map.hpp"

#include <array>

#include "base/random.hpp"

namespace kestrovia::base {
namespace {

struct ThreadHasherKeys {
    bool drawn = false;
    HasherKeys keys;
};

thread_local ThreadHasherKeys thread_keys;

// Byte 0 ends up lowest: bytes 01 02 … 08 give 0x0807060504030201.
std::uint64_t read_little_endian(const std::uint8_t* bytes) {
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) {
        n = (n << 8) | bytes[i];
    }
    return n;
}

}  // namespace

HasherKeys next_hasher_keys() {
    if (!thread_keys.drawn) {
        std::array<std::uint8_t, 16> random{};
        fill_random(random);
        thread_keys.keys = {read_little_endian(random.data()),
                            read_little_endian(random.data() + 8)};
        thread_keys.drawn = true;
    }
    const HasherKeys taken = thread_keys.keys;
    ++thread_keys.keys.k0;  // wraps modulo 2^64
    return taken;
}

}  // namespace kestrovia::base
