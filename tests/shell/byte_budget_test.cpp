/*
 * Checks ByteBudget: take grants a Hold while the held total stays within the limit, and every
 * hold returns its bytes exactly once, when it is destroyed or assigned over, wherever it has been
 * moved.
 */
#include "shell/byte_budget.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestrovia::shell {
namespace {

TEST(ByteBudget, HoldsUpToTheLimitAndEveryHoldGivesItsBytesBack) {
    ByteBudget budget(10);
    std::optional<ByteBudget::Hold> six = budget.take(6);
    ASSERT_TRUE(six);
    EXPECT_FALSE(budget.take(5)) << "over the limit";
    std::optional<ByteBudget::Hold> four = budget.take(4);
    ASSERT_TRUE(four);
    EXPECT_EQ(budget.held(), 10u);
    EXPECT_FALSE(budget.take(1));
    // A zero-byte take succeeds even when the budget is full.
    EXPECT_TRUE(budget.take(0));

    // A hold that moves gives its bytes back once, where it ends.
    std::vector<ByteBudget::Hold> moved;
    moved.push_back(std::move(*six));
    six.reset();
    EXPECT_EQ(budget.held(), 10u);
    moved.clear();
    EXPECT_EQ(budget.held(), 4u);
    *four = std::move(*budget.take(5));
    EXPECT_EQ(budget.held(), 5u) << "the hold assigned over gave its bytes back";
    four.reset();
    EXPECT_EQ(budget.held(), 0u);
    // A request larger than the whole limit fails even with nothing held.
    EXPECT_FALSE(budget.take(11));
}

}  // namespace
}  // namespace kestrovia::shell
