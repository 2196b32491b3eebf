#include "shell/plugin_registry.hpp"

#include <algorithm>

namespace kestrovia::shell {

base::Result<void, std::string> PluginRegistry::register_plugin(std::string name) {
    if (find(name) != nullptr) {
        return base::fail("plugin " + name + " is already registered");
    }
    plugins_.push_back(Plugin{std::move(name), std::nullopt, false});
    return {};
}

void PluginRegistry::initialise_all(
    const std::function<std::optional<nlohmann::json>(std::string_view)>& settings_of) {
    for (Plugin& plugin : plugins_) {
        plugin.settings = settings_of(plugin.name);
        plugin.initialised = true;
    }
}

void PluginRegistry::initialise_all(const base::KeyedHashMap<std::string, nlohmann::json>& table) {
    initialise_all([&](std::string_view name) -> std::optional<nlohmann::json> {
        const auto found = table.find(std::string(name));
        if (found == table.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

const Plugin* PluginRegistry::find(std::string_view name) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                    [&](const Plugin& plugin) { return plugin.name == name; });
    return found == plugins_.end() ? nullptr : &*found;
}

}  // namespace kestrovia::shell
