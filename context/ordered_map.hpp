// Ordered maps keyed by text, as the access table and the permission
// catalogue use them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kestrovia::context {

// std::string compares through char_traits<char>, which orders as unsigned
// char: byte-wise, a prefix first. std::less<> lets a lookup take a
// std::string_view without making a string.
template <class T>
using OrderedMap = std::map<std::string, T, std::less<>>;

// Puts `value` under `key` and hands back what the key held before, if
// anything; the caller releases it by dropping the result.
template <class Map, class Key, class Value>
std::optional<typename Map::mapped_type> insert_or_replace(Map& map, Key&& key, Value&& value) {
    // try_emplace leaves its arguments untouched when the key is present.
    auto [at, inserted] = map.try_emplace(std::forward<Key>(key), std::forward<Value>(value));
    if (inserted) {
        return std::nullopt;
    }
    std::optional<typename Map::mapped_type> earlier(std::move(at->second));
    at->second = std::forward<Value>(value);
    return earlier;
}

}  // namespace kestrovia::context
