// The named permissions of the shell's plugins and the sets that group them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/ordered_map.hpp"

namespace kestrovia::context {

// One named permission: the commands it allows or denies and what limits it.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    // Names of the platforms the permission is limited to.
    std::optional<std::vector<std::string>> platforms;
    // Never zero when present.
    std::optional<std::uint64_t> version;

    friend bool operator==(const Permission&, const Permission&) = default;
};

// A named group of permissions. A member names a permission of the same
// manifest ("allow-version") or another manifest's set ("core:window:default");
// members keep the order they were given in.
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;

    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// Everything one plugin offers to be granted.
struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::optional<nlohmann::json> global_scope_schema;
    // Keyed by each permission's own identifier.
    OrderedMap<Permission> permissions;
    OrderedMap<PermissionSet> permission_sets;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

}  // namespace kestrovia::context
