// The shell's plugins by name, in the order they were registered. A plugin
// command ("plugin:<name>|<command>") is dispatched to the plugin of that name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/keyed_map.hpp"
#include "base/result.hpp"

namespace kestrovia::shell {

inline constexpr std::string_view channel_plugin = "__kestrovia_channel";

// The built-in plugins, in registration order; the channel plugin comes last.
inline constexpr std::array<std::string_view, 9> built_in_plugins = {
    "path", "event", "window", "webview", "app", "resources", "image", "menu", channel_plugin};

struct Plugin {
    std::string name;
    // The plugin's entry in the configuration's plugin table; absent here.
    std::optional<nlohmann::json> settings;
    bool initialised = false;
};

class PluginRegistry {
  public:
    // Fails when a plugin of that name is registered already.
    base::Result<void, std::string> register_plugin(std::string name);
    // Hands every plugin, in order, its entry of the configuration's table;
    // a plugin without an entry starts without settings.
    void initialise_all(const base::KeyedHashMap<std::string, nlohmann::json>& table);
    const Plugin* find(std::string_view name) const;
    const std::vector<Plugin>& plugins() const { return plugins_; }

  private:
    std::vector<Plugin> plugins_;
};

}  // namespace kestrovia::shell
