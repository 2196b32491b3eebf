// The scripts the shell adds to every frame, with the world each runs in.
#pragma once

#include <string_view>
#include <vector>

#include "context/app_config.hpp"

namespace kestrovia::shell {

enum class ScriptWorld {
    page,    // the page's own world, shared with the page's scripts
    bridge,  // the bridge's world (bridge_world), out of the page's reach
};

struct PageScript {
    std::string_view source;
    ScriptWorld world = ScriptWorld::page;

    friend bool operator==(const PageScript&, const PageScript&) = default;
};

// In the page's world: the internals, the drag-region script, then the
// prototype freezing when the settings ask for it; in the bridge's world the
// bridge script. The view into `bridge_script` stays valid as long as its
// text; the others point into constant data.
std::vector<PageScript> page_scripts(const context::SecuritySettings& security,
                                     std::string_view bridge_script);

}  // namespace kestrovia::shell
