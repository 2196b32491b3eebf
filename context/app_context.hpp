// Everything that makes this program this program, built once at start and
// handed to the shell.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "context/access_table.hpp"
#include "context/app_config.hpp"
#include "context/assets.hpp"
#include "context/embedded_assets.hpp"
#include "context/package_info.hpp"
#include "context/window_icon.hpp"

namespace kestrovia::context {

// How the bridge reaches a page. There is one way: the page's bridge script
// talks to the shell itself. It is published to pages as "brownfield".
struct PlainBridgePattern {};

struct AppContext {
    AppConfig config;
    PackageInfo package_info;
    std::optional<std::vector<std::uint8_t>> app_icon;
    std::optional<WindowIcon> window_icon;
    AccessTable access_table;
    [[no_unique_address]] PlainBridgePattern bridge_pattern;
    AssetsHandle assets;
    std::optional<std::vector<std::string_view>> global_api_scripts;
};

// Builds the context from the program's constants; `assets` moves into it.
// A step that cannot complete is a fatal failure: what was built so far is
// released on the way out.
AppContext build_app_context(EmbeddedAssets assets);

}  // namespace kestrovia::context
