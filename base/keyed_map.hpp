// Hash tables keyed per thread: the hash function is SipHash-1-3 under two
// 64-bit keys, so that a table's bucket layout cannot be predicted from
// outside the process.
//
// Each thread draws 16 random bytes at its first table (the first eight,
// little-endian, are k0; the next eight k1). Every new table takes the
// current (k0, k1), after which k0 goes up by one; k1 never changes.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "base/siphash.hpp"

namespace kestrovia::base {

struct HasherKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;

    friend bool operator==(const HasherKeys&, const HasherKeys&) = default;
};

// The calling thread's keys for one new table; draws them at the first call.
HasherKeys next_hasher_keys();

// What a key contributes to its hash. Keys that compare equal write the same
// bytes; a length goes before variable-length data.
inline void hash_append(SipHasher13& hasher, std::string_view text) noexcept {
    hasher.write_u64(text.size());
    hasher.write(text);
}
inline void hash_append(SipHasher13& hasher, const std::string& text) noexcept {
    hash_append(hasher, std::string_view(text));
}
template <class T>
requires std::is_integral_v<T>
void hash_append(SipHasher13& hasher, T n) noexcept {
    hasher.write_u64(static_cast<std::uint64_t>(n));
}
// Paths compare element by element ("a//b" equals "a/b"), so they hash so too.
// A template, so that no text converts to a path on its way here.
template <class P>
requires std::same_as<P, std::filesystem::path>
void hash_append(SipHasher13& hasher, const P& path) {
    for (const auto& element : path) {
        hash_append(hasher, std::string_view(element.native()));
    }
}

template <class K>
concept KeyedHashable = requires(SipHasher13& hasher, const K& key) {
    hash_append(hasher, key);
};

template <KeyedHashable K>
class KeyedHash {
  public:
    explicit KeyedHash(HasherKeys keys) noexcept : keys_(keys) {}

    std::size_t operator()(const K& key) const {
        SipHasher13 hasher(keys_.k0, keys_.k1);
        hash_append(hasher, key);
        return static_cast<std::size_t>(hasher.finish());
    }
    HasherKeys keys() const noexcept { return keys_; }

  private:
    HasherKeys keys_;
};

template <KeyedHashable K, class V, class Allocator = std::allocator<std::pair<const K, V>>>
class KeyedHashMap {
    using Table = std::unordered_map<K, V, KeyedHash<K>, std::equal_to<K>, Allocator>;

  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = typename Table::value_type;
    using size_type = typename Table::size_type;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    // Takes the thread's next keys. An empty table holds no storage.
    KeyedHashMap() : KeyedHashMap(Allocator()) {}
    explicit KeyedHashMap(const Allocator& allocator)
        : table_(0, KeyedHash<K>(next_hasher_keys()), std::equal_to<K>(), allocator) {}

    HasherKeys hasher_keys() const { return table_.hash_function().keys(); }

    bool empty() const noexcept { return table_.empty(); }
    size_type size() const noexcept { return table_.size(); }

    iterator begin() noexcept { return table_.begin(); }
    iterator end() noexcept { return table_.end(); }
    const_iterator begin() const noexcept { return table_.begin(); }
    const_iterator end() const noexcept { return table_.end(); }

    iterator find(const K& key) { return table_.find(key); }
    const_iterator find(const K& key) const { return table_.find(key); }
    bool contains(const K& key) const { return table_.contains(key); }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
        return table_.try_emplace(key, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        return table_.try_emplace(std::move(key), std::forward<Args>(args)...);
    }
    template <class M>
    std::pair<iterator, bool> insert_or_assign(K key, M&& value) {
        return table_.insert_or_assign(std::move(key), std::forward<M>(value));
    }
    size_type erase(const K& key) { return table_.erase(key); }

    // Same entries, whatever the keys of the two tables. Each side is looked
    // up with its own hasher, which std::unordered_map's == does not promise.
    friend bool operator==(const KeyedHashMap& a, const KeyedHashMap& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const auto found = b.find(key);
            if (found == b.end() || !(found->second == value)) {
                return false;
            }
        }
        return true;
    }

  private:
    Table table_;
};

}  // namespace kestrovia::base
