/*
 * Checks the permission catalogue that make_permission_catalogue builds, which maps plugin names
 * to manifests. Each manifest holds permissions keyed by identifier and a default set. The tests
 * walk the manifests in map order and check per-plugin counts, byte-wise key order and the pairing
 * of allow and deny keys. They also check each permission's single command and the order and
 * targets of the default sets. keys_of and has_run turn a manifest into its ordered key list and
 * look for a consecutive run in it. The last test checks the constant tables from
 * detail::manifest_tables directly, because the built maps would sort a misordered entry into
 * place.
 */
#include "context/permission_catalogue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::context {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns the keys in the manifest's iteration order, so the tests below can check that order.
std::vector<std::string> keys_of(const PermissionManifest& manifest) {
    std::vector<std::string> keys;
    for (const auto& [key, permission] : manifest.permissions) {
        keys.push_back(key);
    }
    return keys;
}

// Whether `run` stands in `keys` as consecutive entries.
bool has_run(const std::vector<std::string>& keys, const std::vector<std::string>& run) {
    // std::search finds the run only as a contiguous stretch, so an intervening key makes it fail.
    return std::search(keys.begin(), keys.end(), run.begin(), run.end()) != keys.end();
}

struct ManifestCounts {
    std::string_view plugin;
    std::size_t permissions;
    std::size_t default_members;
};

// The rows are listed in ascending plugin order, so comparing each row to the same iteration
// position also checks the catalogue's order. "core" comes first because it is a prefix of the
// rest.
TEST(PermissionCatalogue, HoldsTenManifestsWithTheirCountsInKeyOrder) {
    constexpr ManifestCounts expected[] = {
        {"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
        {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
        {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
        {"core:window", 156, 28},
    };
    const PermissionCatalogue catalogue = make_permission_catalogue();

    // The count is asserted before the loop so that the iterator never steps past end().
    ASSERT_EQ(catalogue.size(), std::size(expected));
    std::size_t total = 0;
    auto manifest = catalogue.begin();
    for (const ManifestCounts& want : expected) {
        SCOPED_TRACE(want.plugin);
        EXPECT_EQ(manifest->first, want.plugin);
        EXPECT_EQ(manifest->second.permissions.size(), want.permissions);
        ASSERT_TRUE(manifest->second.default_set.has_value());
        EXPECT_EQ(manifest->second.default_set->members.size(), want.default_members);
        total += manifest->second.permissions.size();
        ++manifest;
    }
    // The sum of the ten permission counts: 0+30+8+10+44+16+2+24+36+156 = 326.
    EXPECT_EQ(total, 326u);
}

TEST(PermissionCatalogue, EveryManifestHasOnlyAnEmptyDescribedDefaultSet) {
    for (const auto& [plugin, manifest] : make_permission_catalogue()) {
        SCOPED_TRACE(plugin);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_FALSE(manifest.global_scope_schema.has_value());
        EXPECT_THAT(manifest.permission_sets, IsEmpty());
    }
}

// Each permission allows or denies exactly its one command and leaves every
// optional field absent: a description that is absent, not empty.
TEST(PermissionCatalogue, EveryPermissionNamesOneCommandAndNothingElse) {
    for (const auto& [plugin, manifest] : make_permission_catalogue()) {
        for (const auto& [key, permission] : manifest.permissions) {
            SCOPED_TRACE(plugin + " " + key);
            EXPECT_EQ(permission.identifier, key);
            // A key with neither prefix ends the whole test, since the choice of list below
            // depends on the prefix.
            const bool allows = key.starts_with("allow-");
            ASSERT_TRUE(allows || key.starts_with("deny-"));
            // The prefix picks which list must hold the one command; the opposite list must be
            // empty.
            const auto& named = allows ? permission.allow : permission.deny;
            const auto& other = allows ? permission.deny : permission.allow;
            ASSERT_EQ(named.size(), 1u);
            EXPECT_THAT(other, IsEmpty());
            std::string hyphenated = named.front();
            // Commands use underscores where keys use hyphens, so "shell_version" must appear
            // under the key "deny-shell-version".
            std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
            EXPECT_EQ(key, (allows ? "allow-" : "deny-") + hyphenated);
            EXPECT_FALSE(permission.description.has_value());
            EXPECT_FALSE(permission.scope_allow.has_value());
            EXPECT_FALSE(permission.scope_deny.has_value());
            EXPECT_FALSE(permission.platforms.has_value());
            EXPECT_FALSE(permission.version.has_value());
        }
    }
}

TEST(PermissionCatalogue, VersionPermissionsAllowAndDenyExactlyVersion) {
    const PermissionCatalogue catalogue = make_permission_catalogue();
    const PermissionManifest& app = catalogue.at("core:app");

    // Whole-record equality against a Permission with only the identifier and one list filled, so
    // any other field that is set makes them differ.
    Permission allow;
    allow.identifier = "allow-version";
    allow.allow = {"version"};
    EXPECT_EQ(app.permissions.at("allow-version"), allow);

    Permission deny;
    deny.identifier = "deny-version";
    deny.deny = {"version"};
    EXPECT_EQ(app.permissions.at("deny-version"), deny);

    Permission shell_deny;
    shell_deny.identifier = "deny-shell-version";
    shell_deny.deny = {"shell_version"};
    EXPECT_EQ(app.permissions.at("deny-shell-version"), shell_deny);
}

TEST(PermissionCatalogue, KeysStandInByteOrderWithPrefixesFirst) {
    const PermissionCatalogue catalogue = make_permission_catalogue();
    struct Run {
        std::string plugin;
        std::vector<std::string> keys;
    };
    // '-' sorts below the letters, so "allow-set-as-window-menu" precedes
    // "allow-set-as-windows-menu-for-nsapp", and a prefix such as "allow-remove" precedes
    // "allow-remove-at".
    const Run runs[] = {
        {"core:webview", {"allow-create-webview", "allow-create-webview-window"}},
        {"core:tray",
         {"allow-set-icon", "allow-set-icon-as-template", "allow-set-icon-with-as-template",
          "allow-set-menu"}},
        {"core:menu", {"allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"}},
        {"core:menu", {"allow-remove", "allow-remove-at"}},
        {"core:app",
         {"allow-set-dock-visibility", "allow-shell-version", "allow-supports-multiple-windows",
          "allow-version", "deny-app-hide"}},
        {"core:event",
         {"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten", "deny-emit",
          "deny-emit-to", "deny-listen", "deny-unlisten"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.plugin);
        EXPECT_TRUE(has_run(keys_of(catalogue.at(run.plugin)), run.keys));
    }
}

// All the "allow-" permissions come first, then the "deny-" ones for the same
// commands in the same order.
TEST(PermissionCatalogue, DenyPermissionsFollowAllowPermissionsInTheSameOrder) {
    for (const auto& [plugin, manifest] : make_permission_catalogue()) {
        SCOPED_TRACE(plugin);
        const std::vector<std::string> keys = keys_of(manifest);
        // For example, core:event has 8 keys, so keys[0] "allow-emit" pairs with keys[4]
        // "deny-emit". core has no keys, so its loop never runs.
        const std::size_t half = keys.size() / 2;
        for (std::size_t i = 0; i < half; ++i) {
            ASSERT_TRUE(keys[i].starts_with("allow-")) << keys[i];
            // substr(6) drops the six characters of "allow-" before "deny-" is prefixed.
            EXPECT_EQ(keys[half + i], "deny-" + keys[i].substr(6));
        }
    }
}

TEST(PermissionCatalogue, AllowNewIsThreeSeparatePermissions) {
    const PermissionCatalogue catalogue = make_permission_catalogue();
    std::set<const Permission*> seen;
    for (const char* plugin : {"core:image", "core:menu", "core:tray"}) {
        SCOPED_TRACE(plugin);
        const Permission& found = catalogue.at(plugin).permissions.at("allow-new");
        EXPECT_THAT(found.allow, ElementsAre("new"));
        // insert returns false for a pointer already seen, which shows the three plugins hold
        // distinct Permission objects.
        EXPECT_TRUE(seen.insert(&found).second);
    }
    for (const char* plugin : {"core", "core:app", "core:window"}) {
        EXPECT_FALSE(catalogue.at(plugin).permissions.contains("allow-new")) << plugin;
    }
}

TEST(PermissionCatalogue, CoreHasNoPermissionsAndNamesTheNineDefaultSets) {
    const PermissionCatalogue catalogue = make_permission_catalogue();
    const PermissionManifest& core = catalogue.at("core");

    EXPECT_THAT(core.permissions, IsEmpty());
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_THAT(core.default_set->members,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
    for (const std::string& member : core.default_set->members) {
        // Cutting at the last ':' drops ":default", so "core:path:default" gives the plugin
        // "core:path".
        const std::string plugin = member.substr(0, member.rfind(':'));
        ASSERT_TRUE(catalogue.contains(plugin)) << member;
        EXPECT_NE(plugin, "core");
        EXPECT_EQ(catalogue.at(plugin).default_set->identifier, "default");
    }
}

TEST(PermissionCatalogue, DefaultSetsKeepTheirStoredOrder) {
    const PermissionCatalogue catalogue = make_permission_catalogue();

    // Default members keep the order they were stored in, not sorted order; for example
    // "allow-version" precedes "allow-name".
    EXPECT_THAT(catalogue.at("core:event").default_set->members,
                ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
    EXPECT_THAT(catalogue.at("core:app").default_set->members,
                ElementsAre("allow-version", "allow-name", "allow-shell-version",
                            "allow-identifier", "allow-bundle-type", "allow-register-listener",
                            "allow-remove-listener", "allow-supports-multiple-windows"));
    EXPECT_THAT(catalogue.at("core:webview").default_set->members,
                ElementsAre("allow-get-all-webviews", "allow-webview-position",
                            "allow-webview-size", "allow-internal-toggle-devtools"));
    const auto& window = catalogue.at("core:window").default_set->members;
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionCatalogue, PluginDefaultSetsNameOwnAllowPermissions) {
    for (const auto& [plugin, manifest] : make_permission_catalogue()) {
        // core's default members name other plugins' default sets, not permissions of its own, so
        // core is left out here.
        if (plugin == "core") {
            continue;
        }
        for (const std::string& member : manifest.default_set->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << plugin << " " << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << plugin << " " << member;
        }
    }
}

// The constant tables themselves: a misspelt or misplaced name shows here
// even where the map would quietly sort it into place.
TEST(ManifestTables, ListsAreStrictlyAscendingAndDefaultsNameTheirOwnCommands) {
    const auto tables = detail::manifest_tables();
    ASSERT_EQ(tables.size(), 10u);
    std::set<std::string_view> plugins;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        plugins.insert(tables[i].plugin);
        if (i > 0) {
            // Strictly ascending plugin names also rule out a duplicate plugin.
            EXPECT_LT(tables[i - 1].plugin, tables[i].plugin);
        }
    }
    for (const detail::ManifestTable& table : tables) {
        SCOPED_TRACE(table.plugin);
        const auto& commands = table.commands;
        for (std::size_t i = 1; i < commands.size(); ++i) {
            // Strict ascent rules out repeated commands and gives the binary_search below the
            // sorted range it needs.
            EXPECT_LT(commands[i - 1], commands[i]);
        }
        for (const std::string_view command : commands) {
            // Only lowercase letters and underscores are allowed, which keeps the
            // underscore-to-hyphen mapping from command to key one-to-one.
            EXPECT_TRUE(std::all_of(command.begin(), command.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || c == '_';
            })) << command;
        }
        std::set<std::string_view> named;
        for (const std::string_view command : table.default_commands) {
            EXPECT_TRUE(std::binary_search(commands.begin(), commands.end(), command)) << command;
            // Default commands and default references share one set, so no name may appear twice
            // across the two lists.
            EXPECT_TRUE(named.insert(command).second) << "repeated " << command;
        }
        for (const std::string_view plugin : table.default_references) {
            EXPECT_TRUE(plugins.contains(plugin)) << plugin;
            EXPECT_NE(plugin, table.plugin);
            EXPECT_TRUE(named.insert(plugin).second) << "repeated " << plugin;
        }
        // A table may fill at most one of its two default lists.
        EXPECT_TRUE(table.default_commands.empty() || table.default_references.empty());
    }
}

}  // namespace
}  // namespace kestrovia::context
