/*
 * Checks the access table built from the permission catalogue. It holds all ten catalogue entries,
 * grants nothing, starts with empty caches and has no command guard. It keeps its cached value
 * when moved. Grants compare field by field. URL patterns keep their text and match through their
 * compiled glob.
 */
#include "context/access_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kestrovia::context {
namespace {

using ::testing::IsEmpty;

TEST(AccessTable, CarriesTheCatalogueAndGrantsNothing) {
    const AccessTable table = make_access_table(make_permission_catalogue());

    EXPECT_EQ(table.permission_catalogue, make_permission_catalogue());
    EXPECT_EQ(table.permission_catalogue.size(), 10u);
    EXPECT_THAT(table.allowed_commands, IsEmpty());
    EXPECT_THAT(table.denied_commands, IsEmpty());
    EXPECT_THAT(table.command_scopes, IsEmpty());
    EXPECT_THAT(table.global_scopes, IsEmpty());
    EXPECT_THAT(table.command_scope_cache, IsEmpty());
    EXPECT_TRUE(table.global_scope_cache.empty());
    EXPECT_FALSE(table.app_command_guard);
}

TEST(AccessTable, MovesWholeWithItsCaches) {
    AccessTable table = make_access_table(make_permission_catalogue());
    // set must succeed on the empty cache. The value is read back through try_get after the move,
    // to show that the cache travels with the table.
    ASSERT_TRUE(table.global_scope_cache.set(std::string("cached")));

    const AccessTable moved = std::move(table);

    EXPECT_EQ(moved.permission_catalogue.size(), 10u);
    ASSERT_NE(moved.global_scope_cache.try_get<std::string>(), nullptr);
    EXPECT_EQ(*moved.global_scope_cache.try_get<std::string>(), "cached");
}

TEST(AccessTable, GrantsCompareByEveryField) {
    ResolvedGrant local{std::nullopt, {"main"}, {"main"}, LocalContext{}};
    ResolvedGrant remote{
        std::nullopt, {"main"}, {"main"}, RemoteContext{make_url_pattern("https://app.example/*")}};
    ResolvedGrant scoped = local;
    // Setting scope_id to 0 makes the optional engaged, and an engaged optional compares unequal
    // to nullopt. So scoped differs from local in that one field only.
    scoped.scope_id = 0;

    EXPECT_EQ(local, (ResolvedGrant{std::nullopt, {"main"}, {"main"}, LocalContext{}}));
    EXPECT_NE(local, remote);
    EXPECT_NE(local, scoped);
}

TEST(UrlPattern, KeepsItsTextAndMatchesThroughItsCompiledForm) {
    const UrlPattern pattern = make_url_pattern("https://app.example/*");

    EXPECT_EQ(pattern.text, "https://app.example/*");
    EXPECT_EQ(pattern.compiled, base::GlobPattern::compile("https://app.example/*"));
    EXPECT_TRUE(pattern.compiled.matches("https://app.example/dashboard?tab=1"));
    // The host "app.example.evil" does not match because the pattern requires a "/" right after
    // "app.example".
    EXPECT_FALSE(pattern.compiled.matches("https://app.example.evil/dashboard"));
}

}  // namespace
}  // namespace kestrovia::context
