/*
 * Checks StateStore, which keeps at most one object per type. set stores a value only if none of
 * that type is held yet and reports whether it did. try_get returns a pointer to the held object,
 * or null, for const and non-const stores alike. Counted raises and lowers a shared counter as
 * instances live and die, so the tests can see the store keep objects at fixed addresses and
 * destroy them through moves and at the end.
 */
#include "context/state_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kestrovia::context {
namespace {

// Counts the live objects of its kind, to see the store release them.
struct Counted {
    // Every construction, moves included, adds one and every destruction subtracts one, so *alive_
    // is the number of living instances.
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    Counted(Counted&& other) noexcept : alive_(other.alive_) { ++*alive_; }
    Counted& operator=(Counted&&) = delete;
    ~Counted() { --*alive_; }
    int* alive_;
};

TEST(StateStore, HoldsOneObjectPerTypeAndKeepsTheFirst) {
    StateStore store;
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.try_get<int>(), nullptr);

    EXPECT_TRUE(store.set(7));
    EXPECT_TRUE(store.set(std::string("text")));
    // The second int is refused and the stored 7 stays.
    EXPECT_FALSE(store.set(8));

    EXPECT_EQ(store.size(), 2u);
    ASSERT_NE(store.try_get<int>(), nullptr);
    EXPECT_EQ(*store.try_get<int>(), 7);
    EXPECT_EQ(*store.try_get<std::string>(), "text");
    EXPECT_EQ(store.try_get<long>(), nullptr);

    const StateStore& seen = store;
    EXPECT_EQ(seen.try_get<int>(), store.try_get<int>());
}

TEST(StateStore, ObjectsStayPutAndAreReleasedWithTheStore) {
    int alive = 0;
    {
        StateStore store;
        ASSERT_TRUE(store.set(Counted(&alive)));
        // The temporary argument is already destroyed here, so the 1 is the stored object alone.
        EXPECT_EQ(alive, 1);
        EXPECT_FALSE(store.set(Counted(&alive)));
        EXPECT_EQ(alive, 1);
        const Counted* held = store.try_get<Counted>();

        StateStore moved(std::move(store));
        // The same address after the move shows the object itself was not relocated.
        EXPECT_EQ(moved.try_get<Counted>(), held);
        EXPECT_EQ(store.size(), 0u);

        StateStore assigned;
        ASSERT_TRUE(assigned.set(Counted(&alive)));
        EXPECT_EQ(alive, 2);
        assigned = std::move(moved);
        // Assignment destroyed the object that assigned held, taking the count from 2 to 1.
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(assigned.try_get<Counted>(), held);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace kestrovia::context
