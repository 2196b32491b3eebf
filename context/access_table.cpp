/*
 * Builds address patterns and the grantless access table, whose scope caches follow the keys of
 * command_scopes.
 */
#include "context/access_table.hpp"

#include <utility>

namespace kestrovia::context {

UrlPattern make_url_pattern(std::string text) {
    // Compiled before `text` moves into the result, because compiling reads it.
    base::GlobPattern compiled = base::GlobPattern::compile(text);
    return {std::move(text), std::move(compiled)};
}

AccessTable make_access_table(PermissionCatalogue catalogue) {
    AccessTable table;
    table.permission_catalogue = std::move(catalogue);
    for (const auto& scope : table.command_scopes) {
        table.command_scope_cache.try_emplace(scope.first);
    }
    return table;
}

}  // namespace kestrovia::context
