// A perfect-hash map over constant data: generated once, looked up without
// building anything at run time.
//
// The map's hash function is SipHash-1-3 of the key's bytes. Its 64-bit
// `hash key` k is extended to two SipHash key pairs, (k, 0) and (k, 1): the
// first hash gives g (its high 32 bits) and f1 (its low 32 bits), the second
// gives f2 (its low 32 bits). A key then lands on the entry
// d2 + f1 * d1 + f2 (32-bit arithmetic that wraps) modulo the number of
// entries, where (d1, d2) is the displacement pair number g modulo the
// table's length; the entry is the answer only if its key is the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrovia::context {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

struct PerfectHashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;

    friend bool operator==(const PerfectHashes&, const PerfectHashes&) = default;
};

PerfectHashes perfect_hashes(std::string_view key, std::uint64_t hash_key) noexcept;

// The entry that `key` lands on, or nothing for an empty map.
std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                             std::span<const Displacement> displacements,
                                             std::size_t entry_count) noexcept;

// All views point into constant data that outlives the map.
template <class V>
struct PerfectHashMap {
    struct Entry {
        std::string_view key;
        V value;
    };

    std::span<const Displacement> displacements;
    std::span<const Entry> entries;
    std::uint64_t hash_key = 0;

    // The entry stored under exactly these bytes, or null.
    const Entry* find(std::string_view key) const noexcept {
        const auto slot = perfect_hash_slot(key, hash_key, displacements, entries.size());
        if (!slot || entries[*slot].key != key) {
            return nullptr;
        }
        return &entries[*slot];
    }
};

}  // namespace kestrovia::context
