// The shell's default builder and the probe of the linked engine.
#include "shell/shell_builder.hpp"

#include <webkit2/webkit2.h>

#include "shell/bridge_script.hpp"
#include "shell/runtime_check.hpp"

namespace kestrovia::shell {

// The version triple comes from the linked WebKitGTK library; build_shell stores what this returns
// as web_engine_version, and an empty result makes open_start_windows show the runtime-missing
// dialog in place of each web view.
std::optional<std::string> probe_installed_web_engine() {
    return probe_web_engine(KESTROVIA_WEBKIT_HELPER_FOLDER, webkit_get_major_version(),
                            webkit_get_minor_version(), webkit_get_micro_version());
}

ShellBuilder default_shell_builder() {
    InvokeKey key = make_invoke_key();
    // The script is rendered from the same key the builder carries, so the page's bridge and the
    // shell's invoke_key agree.
    std::string script = render_bridge_script(key);
    return ShellBuilder{
        .invoke_key = std::move(key),
        .bridge_script = std::move(script),
        .invoke_handler = [](InvokeRequest&&) { return std::optional<InvokeOutcome>(); },
        .setup_hook = [](AppHandle&) -> base::Result<void, std::string> { return {}; },
        .plugins = {},
        .runtime_probe = probe_installed_web_engine,
    };
}

}  // namespace kestrovia::shell
