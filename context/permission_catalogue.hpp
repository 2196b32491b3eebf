// The catalogue of the shell's plugin permissions: for the core and each
// built-in plugin, a manifest with an allow and a deny permission per command
// and the plugin's default set. It grants nothing by being there.
#pragma once

#include <span>
#include <string_view>

#include "context/ordered_map.hpp"
#include "context/permission.hpp"

namespace kestrovia::context {

// Keyed by plugin identifier: "core", "core:app", ..., "core:window".
using PermissionCatalogue = OrderedMap<PermissionManifest>;

// Builds the whole catalogue afresh from the constant tables below.
PermissionCatalogue make_permission_catalogue();

namespace detail {

// The constant data one manifest is built from. Views point into constant
// data and stay valid for the whole run.
struct ManifestTable {
    std::string_view plugin;
    // Command names in ascending byte order; each gives "allow-" and "deny-"
    // permissions.
    std::span<const std::string_view> commands;
    // The default set, in its stored order: commands whose "allow-" permission
    // it names...
    std::span<const std::string_view> default_commands;
    // ...or plugins whose default set it names.
    std::span<const std::string_view> default_references;
};

// The ten tables, in ascending order of plugin identifier.
std::span<const ManifestTable> manifest_tables();

}  // namespace detail

}  // namespace kestrovia::context
