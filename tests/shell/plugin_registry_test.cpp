/*
 * Registers every built-in plugin and hands initialise_all a settings table. It then checks that
 * each plugin is marked initialised. Only the plugin whose name is a table key gets that entry as
 * its settings, and a key naming no plugin creates none.
 */
#include "shell/plugin_registry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrovia::shell {
namespace {

TEST(PluginRegistry, EachPluginGetsItsEntryOfTheSettingsTable) {
    PluginRegistry registry;
    for (const std::string_view name : built_in_plugins) {
        ASSERT_TRUE(registry.register_plugin(std::string(name)));
    }
    base::KeyedHashMap<std::string, nlohmann::json> table;
    table.try_emplace("window", nlohmann::json{{"decorations", false}});
    table.try_emplace("not-registered", nlohmann::json(1));

    registry.initialise_all(table);
    for (const Plugin& plugin : registry.plugins()) {
        EXPECT_TRUE(plugin.initialised) << plugin.name;
        if (plugin.name == "window") {
            EXPECT_EQ(plugin.settings, nlohmann::json({{"decorations", false}}));
        } else {
            EXPECT_EQ(plugin.settings, std::nullopt) << plugin.name;
        }
    }
    EXPECT_EQ(registry.find("not-registered"), nullptr);
}

}  // namespace
}  // namespace kestrovia::shell
