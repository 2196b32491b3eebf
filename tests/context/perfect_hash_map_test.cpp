#include "context/perfect_hash_map.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrovia::context {
namespace {

constexpr std::uint64_t key = 0xE207DE9EB6020399;

// Three keys over two displacement pairs, laid out for `key`: "/app.js" falls
// in pair 0 and lands on slot 2, the others fall in pair 1 and land on 0 and 1.
constexpr Displacement displacements[] = {{0, 0}, {2, 1}};
constexpr PerfectHashMap<int>::Entry entries[] = {
    {"/index.html", 10},
    {"/style.css", 20},
    {"/app.js", 30},
};
constexpr PerfectHashMap<int> map{displacements, entries, key};

TEST(PerfectHashMap, FindsEveryStoredKey) {
    for (const auto& entry : entries) {
        const auto* found = map.find(entry.key);
        ASSERT_NE(found, nullptr) << entry.key;
        EXPECT_EQ(found, &entry) << entry.key;
    }
}

TEST(PerfectHashMap, FindsNothingForKeysItDoesNotHold) {
    for (const std::string_view miss :
         {"", "/", "index.html", "/INDEX.HTML", "/app.j", "/app.jsx"}) {
        EXPECT_EQ(map.find(miss), nullptr) << miss;
    }
}

// Tables made for this construction depend on these exact words.
TEST(PerfectHashMap, HashWordsStayFixed) {
    EXPECT_EQ(perfect_hashes("/index.html", key),
              (PerfectHashes{1464171721, 4169387019, 2952754363}));
    EXPECT_EQ(perfect_hashes("/app.js", key), (PerfectHashes{1140923518, 2169172506, 2288970968}));
}

TEST(PerfectHashMap, AnEmptyDisplacementTableHoldsNothing) {
    const PerfectHashMap<int> empty{{}, entries, key};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    const PerfectHashMap<int> no_entries{displacements, {}, key};
    EXPECT_EQ(no_entries.find("/index.html"), nullptr);
}

}  // namespace
}  // namespace kestrovia::context
