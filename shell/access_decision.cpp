/*
 * Decides whether a page may run a command. page_kind sorts the page into local or remote, and
 * needs_grant says whether that kind of page, the command's name and the table's guard call for a
 * grant. look_up_grants finds the command in the table's denied map, then in its allowed map, and
 * keeps grants whose context, window and webview fit the query. access_refusal puts these together
 * and returns text only when a grant is needed and none applies.
 */
#include "shell/access_decision.hpp"

#include <algorithm>

#include "shell/bridge_script.hpp"

namespace kestrovia::shell {
namespace {

// Compiles each pattern again on every call. It returns true at the first pattern that matches the
// label, and false for an empty list.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return base::GlobPattern::compile(pattern).matches(label);
    });
}

// A local-context grant fits only local pages. Any other context needs a remote page whose href
// matches its compiled URL, so a remote query with a null page never fits. On top of the context,
// the window or the webview must match one of the grant's patterns.
bool grant_applies(const context::ResolvedGrant& grant, const AccessQuery& query) {
    const bool context_matches = std::visit(
        [&](const auto& context) {
            using Context = std::decay_t<decltype(context)>;
            if constexpr (std::is_same_v<Context, context::LocalContext>) {
                return query.page_kind == PageKind::local;
            } else {
                return query.page_kind == PageKind::remote && query.page != nullptr &&
                       context.url.compiled.matches(query.page->href());
            }
        },
        grant.context);
    return context_matches && (any_matches(grant.window_patterns, query.window) ||
                               any_matches(grant.webview_patterns, query.webview));
}

// The command is looked up as an exact key, and an absent key yields no grants. The pointers point
// into the table's vectors and stay valid only while the table is unchanged.
std::vector<const context::ResolvedGrant*> applying(
    const context::OrderedMap<std::vector<context::ResolvedGrant>>& map, const AccessQuery& query) {
    std::vector<const context::ResolvedGrant*> grants;
    const auto found = map.find(query.command);
    if (found == map.end()) {
        return grants;
    }
    for (const context::ResolvedGrant& grant : found->second) {
        if (grant_applies(grant, query)) {
            grants.push_back(&grant);
        }
    }
    return grants;
}

}  // namespace

PageKind page_kind(const base::url::Url& page, const PageKindRules& rules) {
    // The app origin counts by scheme and host alone, whatever the port.
    if (page.scheme() == app_origin_scheme && page.hostname() == app_origin_host) {
        return PageKind::local;
    }
    const base::url::Url& own = rules.app_address;
    // The non-empty hostname check keeps a hostless own address from matching every hostless page.
    if (page.scheme() == own.scheme() && page.hostname() == own.hostname() &&
        page.port() == own.port() && !own.hostname().empty()) {
        return PageKind::local;
    }
    if (page.scheme() == app_origin_scheme) {
        for (const std::string_view scheme : rules.custom_schemes) {
            if (page.hostname() == std::string(scheme) + ".localhost") {
                return PageKind::local;
            }
        }
    }
    return PageKind::remote;
}

std::vector<const context::ResolvedGrant*> look_up_grants(const context::AccessTable& table,
                                                          const AccessQuery& query) {
    // A matching denial withdraws the command whatever is allowed.
    if (!applying(table.denied_commands, query).empty()) {
        return {};
    }
    return applying(table.allowed_commands, query);
}

bool needs_grant(std::string_view command, PageKind kind, bool app_command_guard) {
    // This is checked first, so the channel fetch command skips the guard and the remote-page rule
    // too.
    if (command == channel_fetch_command) {
        return false;
    }
    return command.starts_with("plugin:") || kind == PageKind::remote || app_command_guard;
}

std::optional<std::string> access_refusal(const context::AccessTable& table,
                                          const AccessQuery& query) {
    if (!needs_grant(query.command, query.page_kind, table.app_command_guard)) {
        return std::nullopt;
    }
    if (!look_up_grants(table, query).empty()) {
        return std::nullopt;
    }
    return "Command " + std::string(query.command) + " not allowed by ACL";
}

}  // namespace kestrovia::shell
