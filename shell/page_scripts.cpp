#include "shell/page_scripts.hpp"

#include "shell/bridge_script.hpp"

namespace kestrovia::shell {

std::vector<std::string_view> page_scripts(const context::SecuritySettings& security,
                                           std::string_view bridge_script) {
    std::vector<std::string_view> scripts = {page_internals_script(), bridge_script};
    // Last, so that the bridge has set itself up before anything is frozen.
    if (security.freeze_prototypes) {
        scripts.push_back(freeze_prototypes_script);
    }
    return scripts;
}

}  // namespace kestrovia::shell
