// The app origin: a URI scheme of the shell's own that serves the embedded
// assets. Only passes the request to the core and its answer back.
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/app_address.hpp"
#include "shell/app_origin_policy.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/gtk/shell_state.hpp"

namespace kestrovia::shell::detail {
namespace {

// The origin of the start address of the window that asks.
std::string allow_origin_for(const ShellState& state, WebKitWebView* web_view) {
    // Finds the label of the asking view, then the window definition with that label; the first
    // pair found wins, and the loop costs web views times windows.
    for (const auto& [label, view] : state.web_views) {
        for (const context::WindowDefinition& definition : state.context.config.app.windows) {
            if (view == web_view && definition.label == label) {
                return start_address_origin(definition.url);
            }
        }
    }
    // A view with no known label, or a label with no window definition, gets the origin of an
    // empty app path.
    return start_address_origin(context::AppPath{});
}

void on_app_origin_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    // Reads state.app_origin_policy, which prepare_app_origin fills, so that must run before
    // requests are served; the response carries the asking window's origin as its allow-origin
    // value.
    handle_event(state, [&] {
        const std::string allow_origin =
            allow_origin_for(state, webkit_uri_scheme_request_get_web_view(request));
        const AppOriginPolicy& policy = state.app_origin_policy;
        const AssetResponse answer = serve_asset(AssetRequest{
            .address = webkit_uri_scheme_request_get_uri(request),
            .assets = *state.context.assets,
            .allow_origin = allow_origin,
            .custom_headers = policy.headers,
            .content_security_policy = policy.content_security_policy,
            .add_policy_hashes = policy.add_policy_hashes,
            .directives_without_hashes = policy.directives_without_hashes,
        });

        finish_scheme_request(request, answer);
    });
}

}  // namespace

// A policy that cannot be built ends the process; headers the policy builder left out for holding
// a carriage return or line feed are only warned about on stderr, and the policy is then moved
// into the state.
void prepare_app_origin(ShellState& state) {
    auto policy = app_origin_policy(state.context.config.app.security);
    if (!policy) {
        base::fatal("Failed to setup app: " + policy.error());
    }
    for (const std::string& name : policy->left_out_headers) {
        std::fprintf(stderr,
                     "warning: the response header %s holds a carriage return or line feed and "
                     "is left out\n",
                     name.c_str());
    }
    state.app_origin_policy = std::move(*policy);
}

// The state goes in as callback data and is cast back in on_app_origin_request, so it must outlive
// every request on this web context.
void register_app_origin(ShellState& state, WebKitWebContext* web_context) {
    register_shell_scheme(web_context, std::string(app_origin_scheme), on_app_origin_request,
                          state);
}

}  // namespace kestrovia::shell::detail
