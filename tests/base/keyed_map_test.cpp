/*
 * Tests the keyed hashing under KeyedHashMap. The SipHash functions are checked against reference
 * values and the streaming hashers against one-shot results. Other tests cover how each table's
 * hasher keys are drawn per thread, and the map's allocation, insertion, lookup, path keys and
 * equality.
 */
#include "base/keyed_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/siphash.hpp"

namespace kestrovia::base {
namespace {

// The reference key 00 01 .. 0f as SipHash reads it.
constexpr std::uint64_t reference_k0 = 0x0706050403020100;
constexpr std::uint64_t reference_k1 = 0x0f0e0d0c0b0a0908;

// Message i of the reference set is the bytes 00 01 .. (i - 1).
std::vector<std::uint8_t> reference_message(std::size_t length) {
    std::vector<std::uint8_t> message(length);
    for (std::size_t i = 0; i < length; ++i) {
        message[i] = static_cast<std::uint8_t>(i);
    }
    return message;
}

// The published SipHash-2-4 vectors (64-bit output, read little-endian).
constexpr std::array<std::uint64_t, 64> siphash24_vectors = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
    0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
    0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
    0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
    0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
    0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8,
    0xb8ad50c6f649af94, 0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad,
    0xde4daaaca71dc9a5, 0xa6a2506687956571, 0xad87a3535c49ef28, 0x32d892fad841c342,
    0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238, 0x15e034d40fa197ae,
    0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
    0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95,
    0xf935451de4f21df2, 0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb,
    0xe612a3cb9ecba951, 0xc766e62cfcadaf96, 0xee64435a9752fe72, 0xa192d576b245165a,
    0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea, 0x245731c13ca42499,
    0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
    0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
};

TEST(SipHash, PublishedVectors24) {
    // Vector i is the hash of the i-byte reference message, so the index doubles as the message
    // length.
    for (std::size_t length = 0; length < siphash24_vectors.size(); ++length) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((siphash<2, 4>(reference_k0, reference_k1, reference_message(length))),
                  siphash24_vectors[length])
            << "message length " << length;
    }
}

// SipHash-1-3 values from two other implementations (OpenSSL's SIPHASH with
// c-rounds 1 and d-rounds 3, and CPython's string hash with a zero seed).
TEST(SipHash, FixedValues13) {
    struct Case {
        std::size_t length;
        std::uint64_t hash;
    };
    // These lengths fall on both sides of the 8-byte block size, where a partial final block must
    // be padded.
    for (const Case& c : {Case{0, 0xabac0158050fc4dc}, Case{1, 0xc9f49bf37d57ca93},
                          Case{7, 0xd3927d989bb11140}, Case{8, 0x369095118d299a8e},
                          Case{15, 0xd320d86d2a519956}, Case{63, 0x9d199062b7bbb3a8}}) {
        EXPECT_EQ((siphash<1, 3>(reference_k0, reference_k1, reference_message(c.length))), c.hash)
            << "message length " << c.length;
    }

    SipHasher13 a(0, 0);
    a.write(std::string_view("a"));
    EXPECT_EQ(a.finish(), 0x407448d2b89b1813u);
    SipHasher13 word(0, 0);
    word.write(std::string_view("Kestrovia"));
    EXPECT_EQ(word.finish(), 0x1d6bcc95a5c30b8au);
}

TEST(SipHash, PiecewiseWritesHashLikeOneWrite) {
    const std::vector<std::uint8_t> message = reference_message(63);
    const std::span<const std::uint8_t> all(message);
    // Splits at 0 and 63 make one write empty; the rest fall before, on and after 8-byte
    // boundaries, so a partly filled block must carry over between writes.
    for (const std::size_t split : {0, 1, 7, 8, 9, 16, 33, 62, 63}) {
        SipHasher24 hasher(reference_k0, reference_k1);
        hasher.write(all.first(split));
        hasher.write(all.subspan(split));
        EXPECT_EQ(hasher.finish(), siphash24_vectors[63]) << "split at " << split;
    }
    // Byte by byte, with finish() in between leaving the state alone.
    SipHasher24 hasher(reference_k0, reference_k1);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // The bytes written so far are exactly reference message i, so each intermediate finish
        // must equal vector i.
        EXPECT_EQ(hasher.finish(), siphash24_vectors[i]);
        hasher.write(all.subspan(i, 1));
    }
    EXPECT_EQ(hasher.finish(), siphash24_vectors[63]);
}

// Five tables are made back to back on one thread with three key types, so the draw follows
// construction order and not the key type.
std::vector<HasherKeys> keys_of_five_tables() {
    std::vector<HasherKeys> keys;
    KeyedHashMap<std::string, int> t1;
    KeyedHashMap<std::string, int> t2;
    KeyedHashMap<std::filesystem::path, std::filesystem::path> t3;
    KeyedHashMap<std::string, int> t4;
    KeyedHashMap<std::uint64_t, int> t5;
    for (const HasherKeys k : {t1.hasher_keys(), t2.hasher_keys(), t3.hasher_keys(),
                               t4.hasher_keys(), t5.hasher_keys()}) {
        keys.push_back(k);
    }
    return keys;
}

TEST(HasherKeys, TablesOfAThreadTakeConsecutiveFirstKeys) {
    std::vector<HasherKeys> keys;
    // On a thread of its own, no other table draws keys between the five.
    std::thread([&] { keys = keys_of_five_tables(); }).join();
    ASSERT_EQ(keys.size(), 5u);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].k0, keys[0].k0 + i) << "table " << i;  // unsigned: wraps like k0
        EXPECT_EQ(keys[i].k1, keys[0].k1) << "table " << i;
    }
}

TEST(HasherKeys, EachThreadDrawsItsOwn) {
    std::vector<HasherKeys> first;
    std::vector<HasherKeys> second;
    // Two threads started one after the other must still draw different keys, although each makes
    // the same five tables.
    std::thread([&] { first = keys_of_five_tables(); }).join();
    std::thread([&] { second = keys_of_five_tables(); }).join();
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    // Equal 64-bit draws happen once in 2^64.
    EXPECT_NE(first[0].k1, second[0].k1);
    EXPECT_NE(first[0].k0, second[0].k0);
}

// Counts the allocations made through it.
template <class T>
struct CountingAllocator {
    using value_type = T;
    // The counter is shared through a pointer, so every rebound copy of the allocator adds to one
    // count.
    std::size_t* count;

    explicit CountingAllocator(std::size_t* n) : count(n) {}
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) : count(other.count) {}

    T* allocate(std::size_t n) {
        ++*count;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }

    template <class U>
    bool operator==(const CountingAllocator<U>& other) const {
        // Allocators sharing a counter compare equal, so storage allocated through one copy may be
        // freed through another.
        return count == other.count;
    }
};

TEST(KeyedHashMap, EmptyTableAllocatesNothing) {
    std::size_t allocations = 0;
    using Allocator = CountingAllocator<std::pair<const std::string, int>>;
    {
        // Construction, a failed lookup and a move must all leave the counter at zero.
        KeyedHashMap<std::string, int, Allocator> table{Allocator(&allocations)};
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(table.find("x"), table.end());
        KeyedHashMap<std::string, int, Allocator> moved = std::move(table);
        EXPECT_EQ(allocations, 0u);

        moved.try_emplace("x", 1);
        EXPECT_GT(allocations, 0u);  // the counter does see the table's storage
    }
}

TEST(KeyedHashMap, FindsWhatWasInserted) {
    KeyedHashMap<std::string, int> table;
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(table.try_emplace("key" + std::to_string(i), i).second);
    }
    // try_emplace keeps the existing value while insert_or_assign overwrites it; both report false
    // for a key already present.
    EXPECT_FALSE(table.try_emplace("key7", 70).second);
    EXPECT_FALSE(table.insert_or_assign("key8", 80).second);
    EXPECT_EQ(table.size(), 100u);
    EXPECT_EQ(table.find("key7")->second, 7);
    EXPECT_EQ(table.find("key8")->second, 80);
    EXPECT_TRUE(table.contains("key99"));
    EXPECT_FALSE(table.contains("key100"));
    EXPECT_EQ(table.erase("key99"), 1u);
    EXPECT_FALSE(table.contains("key99"));
}

TEST(KeyedHashMap, EqualPathsFindOneEntry) {
    KeyedHashMap<std::filesystem::path, std::filesystem::path> files;
    files.try_emplace("usr/share/kestrovia/readme", "dist/readme");
    // Path equality ignores repeated separators, so the table must hash equal paths alike for the
    // lookup to reach the stored entry.
    ASSERT_TRUE(files.contains("usr//share/kestrovia/readme"));
    EXPECT_EQ(files.find("usr/share//kestrovia/readme")->second, "dist/readme");
    // A trailing separator adds an empty last element and the parent is another path, so neither
    // finds the entry.
    EXPECT_FALSE(files.contains("usr/share/kestrovia/readme/"));
    EXPECT_FALSE(files.contains("usr/share/kestrovia"));
}

TEST(KeyedHashMap, EqualityComparesEntriesNotKeys) {
    KeyedHashMap<std::string, int> a;
    KeyedHashMap<std::string, int> b;
    // Two tables on one thread draw different first keys, so the entries may lie in a different
    // order inside each.
    ASSERT_NE(a.hasher_keys(), b.hasher_keys());
    EXPECT_EQ(a, b);
    for (int i = 0; i < 50; ++i) {
        a.try_emplace(std::to_string(i), i);
        // b is filled in reverse, so equality must hold whatever the insertion order and hashing
        // keys.
        b.try_emplace(std::to_string(49 - i), 49 - i);
    }
    EXPECT_EQ(a, b);
    b.insert_or_assign("3", 4);
    EXPECT_NE(a, b);
    b.insert_or_assign("3", 3);
    b.try_emplace("50", 50);
    // A changed value and an extra entry each make the tables unequal.
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kestrovia::base
