// Which of the shell's commands a page may call, from which window, web view
// and origin: the grants worked out in advance, their scopes, the caches the
// shell fills while it runs, and the catalogue the grants are made from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob_pattern.hpp"
#include "context/ordered_map.hpp"
#include "context/permission_catalogue.hpp"
#include "context/state_store.hpp"

namespace kestrovia::context {

// A pattern for page addresses, matched against a URL's serialisation.
struct UrlPattern {
    std::string text;
    base::GlobPattern compiled;

    friend bool operator==(const UrlPattern&, const UrlPattern&) = default;
};

UrlPattern make_url_pattern(std::string text);

// A grant for pages on the shell's own origin.
struct LocalContext {
    friend bool operator==(const LocalContext&, const LocalContext&) = default;
};

// A grant for other pages, whose address must match `url`.
struct RemoteContext {
    UrlPattern url;

    friend bool operator==(const RemoteContext&, const RemoteContext&) = default;
};

using GrantContext = std::variant<LocalContext, RemoteContext>;

struct ResolvedGrant {
    // Key of the grant's entry in AccessTable::command_scopes.
    std::optional<std::uint64_t> scope_id;
    // Glob pattern texts for the calling window's and web view's labels.
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    GrantContext context;

    friend bool operator==(const ResolvedGrant&, const ResolvedGrant&) = default;
};

struct ResolvedScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

// Moved, never copied. The shell keeps it under a lock of its own; only the
// two caches change after it is made.
struct AccessTable {
    PermissionCatalogue permission_catalogue;
    // Keyed by the command exactly as a page sends it ("plugin:window|close").
    OrderedMap<std::vector<ResolvedGrant>> allowed_commands;
    OrderedMap<std::vector<ResolvedGrant>> denied_commands;
    std::map<std::uint64_t, ResolvedScope> command_scopes;
    // Keyed by plugin name.
    OrderedMap<ResolvedScope> global_scopes;
    // One store for each key of command_scopes.
    std::map<std::uint64_t, StateStore> command_scope_cache;
    StateStore global_scope_cache;
    // Set when the application's own commands need a grant as well.
    bool app_command_guard = false;
};

// The table of a configuration without capabilities: the catalogue and no
// grant.
AccessTable make_access_table(PermissionCatalogue catalogue);

}  // namespace kestrovia::context
