// The invoke bridge on WebKitGTK: the invoke scheme and the page-message
// channel. Both only carry requests to the core and answers back.
#include "shell/invoke_bridge.hpp"

#include <webkit2/webkit2.h>

#include "shell/bridge_script.hpp"
#include "shell/gtk/shell_state.hpp"

namespace kestrovia::shell::detail {
namespace {

std::string_view label_of(const ShellState& state, WebKitWebView* web_view) {
    for (const auto& [label, view] : state.web_views) {
        if (view == web_view) {
            return label;
        }
    }
    return {};
}

Bridge bridge_of(ShellState& state) {
    return Bridge{state.invoke_key,
                  state.context.access_table,
                  state.access_table_lock,
                  PageKindRules{state.app_address, {invoke_scheme, app_origin_scheme}},
                  state.plugins,
                  state.channels,
                  state.invoke_handler};
}

std::vector<HeaderField> request_headers(WebKitURISchemeRequest* request) {
    std::vector<HeaderField> fields;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) {
        return fields;
    }
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer data) {
            static_cast<std::vector<HeaderField>*>(data)->push_back({name, value});
        },
        &fields);
    return fields;
}

// Read only for a request that was let through: the engine can crash when
// asked for some kinds of body, so a refused request never gets here.
std::vector<std::uint8_t> read_request_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) {
        return body;
    }
    std::uint8_t chunk[16384];
    for (;;) {
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) {
            break;
        }
        body.insert(body.end(), chunk, chunk + got);
    }
    g_object_unref(stream);
    return body;
}

void on_invoke_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    handle_event(state, [&] {
        const std::vector<HeaderField> headers = request_headers(request);
        auto form = read_scheme_request(webkit_uri_scheme_request_get_http_method(request),
                                        webkit_uri_scheme_request_get_path(request), headers);
        if (auto* answer = std::get_if<HttpResponse>(&form)) {
            finish_scheme_request(request, *answer);
            return;
        }
        CommandCall& call = std::get<CommandCall>(form);
        const BodyKind kind = call.body_kind;
        const std::string_view label =
            label_of(state, webkit_uri_scheme_request_get_web_view(request));
        auto outcome = handle_call(bridge_of(state), Caller{label, label}, std::move(call),
                                   [request, kind]() -> InvokeBody {
                                       std::vector<std::uint8_t> body = read_request_body(request);
                                       if (kind == BodyKind::bytes) {
                                           return body;
                                       }
                                       return nlohmann::json::parse(body, nullptr, false);
                                   });
        // A dropped request is left unanswered.
        if (outcome) {
            finish_scheme_request(request, scheme_answer(*outcome));
        }
    });
}

void run_in_page(WebKitWebView* web_view, const std::string& script) {
    webkit_web_view_evaluate_javascript(web_view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void on_page_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                     gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    handle_event(state, [&] {
        WebKitWebView* web_view = nullptr;
        for (const auto& [label, view] : state.web_views) {
            if (webkit_web_view_get_user_content_manager(view) == manager) {
                web_view = view;
            }
        }
        if (web_view == nullptr) {
            return;
        }
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        const char* address = webkit_web_view_get_uri(web_view);
        auto call =
            read_page_message(text != nullptr ? text : "", address != nullptr ? address : "");
        g_free(text);
        if (!call) {
            run_in_page(web_view, console_error_script(call.error()));
            return;
        }
        const std::string_view label = label_of(state, web_view);
        CommandCall command = std::move(call).value();
        const std::uint32_t callback_id = command.callback_id;
        const std::uint32_t error_id = command.error_id;
        auto outcome = handle_call(bridge_of(state), Caller{label, label}, std::move(command), {});
        if (outcome) {
            run_in_page(web_view, page_message_answer(callback_id, error_id, *outcome));
        }
    });
}

}  // namespace

void register_invoke_scheme(ShellState& state, WebKitWebContext* web_context) {
    register_shell_scheme(web_context, std::string(invoke_scheme), on_invoke_request, state);
}

void connect_page_messages(ShellState& state, WebKitUserContentManager* manager) {
    const std::string handler(page_message_handler);
    webkit_user_content_manager_register_script_message_handler(manager, handler.c_str());
    g_signal_connect(manager, ("script-message-received::" + handler).c_str(),
                     G_CALLBACK(on_page_message), &state);
}

}  // namespace kestrovia::shell::detail
