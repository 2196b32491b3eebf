// The floor for the bridge benchmark: a GTK 3 window with one WebKitGTK web
// view and a custom scheme of the invoke scheme's name that answers every
// request at once with the refusal's status, headers and body, reading
// nothing. What the program does beyond this is the bridge's own cost.
//
// Usage: bare_scheme [address]   (default: the loopback dashboard)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr char refusal[] = "\"Command plugin:window|start_dragging not allowed by ACL\"";

void answer(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* body =
        g_memory_input_stream_new_from_data(refusal, std::strlen(refusal), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(body, static_cast<gint64>(std::strlen(refusal)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Kestrovia-Response", "error");
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Kestrovia-Response");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* address = argc > 1 ? argv[1] : "http://127.0.0.1:47831/dashboard";

    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "kestrovia-ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kestrovia-ipc");
    webkit_web_context_register_uri_scheme(context, "kestrovia-ipc", answer, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* web_view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), web_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), address);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
