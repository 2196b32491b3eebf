// The app origin: a URI scheme of the shell's own that serves the embedded
// assets. Only passes the request to the core and its answer back.
#include <webkit2/webkit2.h>

#include "shell/app_origin_policy.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/gtk/shell_state.hpp"

namespace kestrovia::shell::detail {
namespace {

constexpr const char* app_origin_scheme = "kestrovia";

// The origin of the start address of the window that asks.
std::string allow_origin_for(const ShellState& state, WebKitWebView* web_view) {
    for (const auto& [label, view] : state.web_views) {
        if (view != web_view) {
            continue;
        }
        for (const context::WindowDefinition& definition : state.context.config.app.windows) {
            if (definition.label != label) {
                continue;
            }
            if (const auto* external = std::get_if<context::ExternalAddress>(&definition.url)) {
                return external->url.origin().serialize();
            }
            if (const auto* custom = std::get_if<context::CustomProtocolAddress>(&definition.url)) {
                return custom->url.origin().serialize();
            }
        }
    }
    return std::string(app_origin_scheme) + "://localhost";
}

void on_app_origin_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    handle_event(state, [&] {
        const std::string allow_origin =
            allow_origin_for(state, webkit_uri_scheme_request_get_web_view(request));
        const AppOriginPolicy policy = app_origin_policy(state.context.config.app.security);
        const AssetResponse answer = serve_asset(AssetRequest{
            .address = webkit_uri_scheme_request_get_uri(request),
            .assets = *state.context.assets,
            .allow_origin = allow_origin,
            .custom_headers = policy.headers,
            .content_security_policy = policy.content_security_policy,
            .add_policy_hashes = policy.add_policy_hashes,
            .directives_without_hashes = policy.directives_without_hashes,
        });

        GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
        webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const HeaderField& field : answer.headers) {
            soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
            if (field.name == "Content-Type") {
                webkit_uri_scheme_response_set_content_type(response, field.value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    });
}

}  // namespace

void register_app_origin(ShellState& state, WebKitWebContext* web_context) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_origin_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_origin_scheme);
    webkit_web_context_register_uri_scheme(web_context, app_origin_scheme, on_app_origin_request,
                                           &state, nullptr);
}

}  // namespace kestrovia::shell::detail
