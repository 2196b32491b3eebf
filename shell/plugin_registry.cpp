/*
 * Keeps the shell's plugins in a vector in registration order, refuses a second plugin of the same
 * name, and later hands each plugin its configuration entry. Lookups scan the vector by name.
 */
#include "shell/plugin_registry.hpp"

#include <algorithm>

namespace kestrovia::shell {

base::Result<void, std::string> PluginRegistry::register_plugin(std::string name) {
    if (find(name) != nullptr) {
        return base::fail("plugin " + name + " is already registered");
    }
    // A new plugin has no settings and is not initialised until initialise_all runs.
    plugins_.push_back(Plugin{std::move(name), std::nullopt, false});
    return {};
}

void PluginRegistry::initialise_all(const base::KeyedHashMap<std::string, nlohmann::json>& table) {
    for (Plugin& plugin : plugins_) {
        const auto found = table.find(plugin.name);
        plugin.settings =
            found == table.end() ? std::nullopt : std::optional<nlohmann::json>(found->second);
        plugin.initialised = true;
    }
}

const Plugin* PluginRegistry::find(std::string_view name) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                    [&](const Plugin& plugin) { return plugin.name == name; });
    // The pointer refers into plugins_, so a later register_plugin that grows the vector can
    // invalidate it.
    return found == plugins_.end() ? nullptr : &*found;
}

}  // namespace kestrovia::shell
