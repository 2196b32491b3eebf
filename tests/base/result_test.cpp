#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kestrovia::base {
namespace {

Result<int, std::string> half(int n) {
    if (n % 2 != 0) {
        return fail(std::string("odd"));
    }
    return n / 2;
}

TEST(Result, HoldsValueOrError) {
    const auto even = half(8);
    ASSERT_TRUE(even.has_value());
    EXPECT_EQ(*even, 4);

    const auto odd = half(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "odd");
}

TEST(Result, MovesOnlyValuesOut) {
    Result<std::unique_ptr<int>, int> owned(std::make_unique<int>(7));
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
}

TEST(Result, VoidCarriesOnlyFailure) {
    Result<void, std::string> ok;
    EXPECT_TRUE(ok);
    Result<void, std::string> bad = fail(std::string("no"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no");
}

}  // namespace
}  // namespace kestrovia::base
