// What the shell's two URI schemes share: how they are registered and how an
// answer goes back to the engine.
#include <webkit2/webkit2.h>

#include "shell/gtk/shell_state.hpp"

namespace kestrovia::shell::detail {

void register_shell_scheme(WebKitWebContext* web_context, const std::string& scheme,
                           WebKitURISchemeRequestCallback handler, ShellState& state) {
    // Secure, or an https page's requests never reach the handler.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), handler, &state, nullptr);
}

void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const HeaderField& field : answer.headers) {
        soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
        // The page reads the type from the headers; the engine from here.
        if (field.name == "Content-Type") {
            webkit_uri_scheme_response_set_content_type(response, field.value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace kestrovia::shell::detail
