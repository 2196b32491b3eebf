// Whether a page may run a command: the page's kind, the lookup in the
// access table, and the decision that follows from both.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "context/access_table.hpp"

namespace kestrovia::shell {

// The shell's own origin, on which it serves the embedded assets.
inline constexpr std::string_view app_origin_scheme = "kestrovia";
inline constexpr std::string_view app_origin_host = "localhost";

struct PageKindRules {
    // The app's own address: a configured frontend address, else the app origin.
    const base::url::Url& app_address;
    // The URI schemes registered with the shell.
    std::vector<std::string_view> custom_schemes;
};

enum class PageKind { local, remote };

// Local when the page is on the app origin (by scheme and host), on the
// app's own address (scheme, host and port), or on "<custom scheme>.localhost"
// under the app origin's scheme. Everything else is remote.
PageKind page_kind(const base::url::Url& page, const PageKindRules& rules);

struct AccessQuery {
    std::string_view command;  // exactly as the page sent it
    std::string_view window;
    std::string_view webview;
    PageKind page_kind = PageKind::remote;
    const base::url::Url* page = nullptr;
};

// The grants that let the command run for this caller; none when the table
// withdraws it or holds nothing that matches.
std::vector<const context::ResolvedGrant*> look_up_grants(const context::AccessTable& table,
                                                          const AccessQuery& query);

// A plugin command, a command from a remote page, or any command while the
// guard is set needs a grant; the channel fetch command never does.
bool needs_grant(std::string_view command, PageKind kind, bool app_command_guard);

// Nothing when the command may run, else the refusal text.
std::optional<std::string> access_refusal(const context::AccessTable& table,
                                          const AccessQuery& query);

}  // namespace kestrovia::shell
