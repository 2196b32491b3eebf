// What a program hands the shell before it is built: the key, the page-side
// bridge, and the handlers for what the shell does not do itself.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/keyed_map.hpp"
#include "base/result.hpp"
#include "shell/invoke_key.hpp"
#include "shell/invoke_request.hpp"
#include "shell/plugin_registry.hpp"

namespace kestrovia::shell {

class AppHandle;

using SetupHook = std::function<base::Result<void, std::string>(AppHandle&)>;
// The installed engine's version, or nothing when it cannot run.
using RuntimeProbe = std::function<std::optional<std::string>()>;

struct ShellBuilder {
    InvokeKey invoke_key;
    std::string bridge_script;
    InvokeHandler invoke_handler;
    SetupHook setup_hook;
    // The program's own plugins; the shell adds its built-in ones itself.
    base::KeyedHashMap<std::string, Plugin> plugins;
    RuntimeProbe runtime_probe;
};

// The shell's defaults: a fresh key and the bridge script that carries it, an
// invoke handler that handles nothing, a setup hook that does nothing, and
// the real engine probe.
ShellBuilder default_shell_builder();

// The probe of the engine this program is linked against.
std::optional<std::string> probe_installed_web_engine();

}  // namespace kestrovia::shell
