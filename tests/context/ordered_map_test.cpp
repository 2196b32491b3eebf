/*
 * Checks OrderedMap and the free insert_or_replace. Iteration visits keys in unsigned byte order,
 * with a key that is a prefix of another placed first, and contains accepts a string_view.
 * insert_or_replace yields nullopt for a new key and the displaced value for an existing one, both
 * for a move-only value type and for a plain std::map keyed by integers.
 */
#include "context/ordered_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::context {
namespace {

using ::testing::ElementsAre;

TEST(OrderedMap, OrdersKeysByteWiseWithPrefixesFirst) {
    OrderedMap<int> map;
    // "\xc3\xa9" is "é": a signed comparison would put it first.
    for (const char* key : {"\xc3\xa9", "ab", "a_b", "a", "Z", "a-b", ""}) {
        // Every key gets the value 0, since only the order of the keys is under test here.
        insert_or_replace(map, key, 0);
    }
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    // The empty key comes first, and "Z" sorts before the lowercase keys. '-' sorts below '_',
    // which sorts below 'b', so "a-b" < "a_b" < "ab".
    EXPECT_THAT(keys, ElementsAre("", "Z", "a", "a-b", "a_b", "ab", "\xc3\xa9"));
    EXPECT_TRUE(map.contains(std::string_view("a-b")));
}

TEST(OrderedMap, InsertOrReplaceHandsBackTheEarlierValue) {
    OrderedMap<std::unique_ptr<int>> map;

    EXPECT_EQ(insert_or_replace(map, "k", std::make_unique<int>(1)), std::nullopt);
    auto earlier = insert_or_replace(map, "k", std::make_unique<int>(2));
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(**earlier, 1);
    EXPECT_EQ(*map.at("k"), 2);
    EXPECT_EQ(map.size(), 1u);

    // The same helper also works on a standard std::map, not only on OrderedMap.
    std::map<std::uint64_t, std::string> by_id;
    EXPECT_EQ(insert_or_replace(by_id, 3u, std::string("x")), std::nullopt);
    EXPECT_EQ(insert_or_replace(by_id, 3u, std::string("y")), "x");
    EXPECT_EQ(by_id.at(3), "y");
}

}  // namespace
}  // namespace kestrovia::context
