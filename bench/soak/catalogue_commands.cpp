// Prints every plugin command of the permission catalogue as a page names it
// ("plugin:window|close"), one a line, for the soak's stand-in dashboard.
#include <cstdio>
#include <string_view>

#include "context/permission_catalogue.hpp"

int main() {
    for (const auto& table : kestrovia::context::detail::manifest_tables()) {
        std::string_view plugin = table.plugin;
        if (!plugin.starts_with("core:")) {
            continue;  // the core itself has no commands
        }
        plugin.remove_prefix(5);
        for (const std::string_view command : table.commands) {
            std::printf("plugin:%.*s|%.*s\n", static_cast<int>(plugin.size()), plugin.data(),
                        static_cast<int>(command.size()), command.data());
        }
    }
}
