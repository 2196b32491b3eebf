/*
 * Works out which entry a key lands on in a generated perfect-hash table, following the scheme the
 * header describes. Two keyed SipHash-1-3 runs over the key's bytes give g, f1 and f2, and the
 * displacement pair chosen by g turns them into an entry index.
 */
#include "context/perfect_hash_map.hpp"

#include "base/siphash.hpp"

namespace kestrovia::context {

PerfectHashes perfect_hashes(std::string_view key, std::uint64_t hash_key) noexcept {
    base::SipHasher13 first(hash_key, 0);
    first.write(key);
    base::SipHasher13 second(hash_key, 1);
    second.write(key);
    const std::uint64_t g_f1 = first.finish();
    const std::uint64_t f2 = second.finish();
    return {static_cast<std::uint32_t>(g_f1 >> 32), static_cast<std::uint32_t>(g_f1),
            static_cast<std::uint32_t>(f2)};
}

std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                             std::span<const Displacement> displacements,
                                             std::size_t entry_count) noexcept {
    // Without entries there is nothing to land on (and nothing to divide by).
    if (displacements.empty() || entry_count == 0) {
        return std::nullopt;
    }
    const PerfectHashes h = perfect_hashes(key, hash_key);
    const Displacement& d = displacements[h.g % displacements.size()];
    // The arithmetic is 32-bit, so the sum wraps at 2^32 before the modulo by the entry count.
    const std::uint32_t index = d.d2 + h.f1 * d.d1 + h.f2;
    return index % entry_count;
}

}  // namespace kestrovia::context
