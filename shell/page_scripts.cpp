#include "shell/page_scripts.hpp"

#include "shell/bridge_script.hpp"
#include "shell/page_script_sources.hpp"

namespace kestrovia::shell {

std::vector<PageScript> page_scripts(const context::SecuritySettings& security,
                                     std::string_view bridge_script) {
    std::vector<PageScript> list = {{page_internals_script(), ScriptWorld::page},
                                    {scripts::drag_region, ScriptWorld::page},
                                    {bridge_script, ScriptWorld::bridge}};
    // Last, so that the page's side of the bridge is set up before anything
    // is frozen.
    if (security.freeze_prototypes) {
        list.push_back({scripts::freeze_prototypes, ScriptWorld::page});
    }
    return list;
}

}  // namespace kestrovia::shell
