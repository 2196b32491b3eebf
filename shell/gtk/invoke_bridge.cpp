// The invoke bridge on WebKitGTK: the invoke scheme and the page-message
// channel. Both only carry requests to the core and answers back.
#include "shell/invoke_bridge.hpp"

#include <webkit2/webkit2.h>

#include <memory>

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
// asked for some kinds of body, so a refused request never gets here. A
// JSON body is read no further than its bound.
base::Result<InvokeBody, std::string> read_request_body(WebKitURISchemeRequest* request,
                                                        BodyKind kind) {
    std::vector<std::uint8_t> body;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
        std::uint8_t chunk[16384];
        for (;;) {
            const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
            if (got <= 0) {
                break;
            }
            body.insert(body.end(), chunk, chunk + got);
            if (kind == BodyKind::json && body.size() > max_page_message_bytes) {
                break;
            }
        }
        g_object_unref(stream);
    }
    if (kind == BodyKind::bytes) {
        return InvokeBody(std::move(body));
    }
    auto value =
        read_json_text(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!value) {
        return base::fail("the request body cannot be read: " + std::move(value).error());
    }
    return InvokeBody(std::move(value).value());
}

// Frees the request and its body in the engine at once; the page's fetch
// only sees a failed load.
void finish_unanswered(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "dropped");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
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
                                   [request, kind] { return read_request_body(request, kind); });
        if (outcome) {
            finish_scheme_request(request, scheme_answer(*outcome));
        } else {
            finish_unanswered(request);
        }
    });
}

WebKitWebView* web_view_of(const ShellState& state, WebKitUserContentManager* manager) {
    for (const auto& [label, view] : state.web_views) {
        if (webkit_web_view_get_user_content_manager(view) == manager) {
            return view;
        }
    }
    return nullptr;
}

// The message's text, or nothing when it is not a string or is over the
// bound (the bridge script never sends such a message).
std::optional<std::string> message_text(JSCValue* value) {
    if (!jsc_value_is_string(value)) {
        return std::nullopt;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::optional<std::string> text;
    if (size <= max_page_message_bytes) {
        text.emplace(data != nullptr ? data : "", size);
    }
    g_bytes_unref(bytes);
    return text;
}

// A page message between its arrival and its answer. Made and ended on the
// main thread; the reader's worker touches only the text, the address and
// the call.
struct PageMessage {
    PageMessage(ShellState& shell, ByteBudget::Hold held, WebKitScriptMessageReply* to,
                JSCContext* in, std::string web_view, std::string message, std::string page)
        : state(shell.weak_self),
          hold(std::move(held)),
          reply(webkit_script_message_reply_ref(to)),
          context(JSC_CONTEXT(g_object_ref(in))),
          label(std::move(web_view)),
          text(std::move(message)),
          address(std::move(page)) {}
    PageMessage(const PageMessage&) = delete;
    PageMessage& operator=(const PageMessage&) = delete;
    ~PageMessage() {
        // Unanswered (a dropped message): the engine sends the frame an
        // empty reply when the last reference goes.
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    std::weak_ptr<ShellState> state;
    ByteBudget::Hold hold;
    WebKitScriptMessageReply* reply;
    JSCContext* context;  // the reply's value is made in it
    std::string label;
    std::string text;
    std::string address;
    std::optional<base::Result<CommandCall, std::string>> call;
};

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// Back on the main thread: the decision and the answer.
gboolean answer_page_message(gpointer data) {
    const std::unique_ptr<PageMessage> message(static_cast<PageMessage*>(data));
    const std::shared_ptr<ShellState> state = message->state.lock();
    if (!state) {
        return G_SOURCE_REMOVE;
    }
    handle_event(*state, [&] {
        auto& call = *message->call;
        if (!call) {
            reply_error(message->reply, call.error());
            return;
        }
        auto outcome = handle_call(bridge_of(*state), Caller{message->label, message->label},
                                   std::move(call).value(), {});
        // A dropped message is released unanswered: the page gets nothing.
        if (outcome) {
            const std::string answer = page_message_answer(*outcome);
            JSCValue* reply_value = jsc_value_new_string(message->context, answer.c_str());
            webkit_script_message_reply_return_value(message->reply, reply_value);
            g_object_unref(reply_value);
        }
    });
    return G_SOURCE_REMOVE;
}

// On the reader's worker: the bounded JSON check, which can take a while
// for a large message.
void read_on_worker(gpointer data, gpointer) {
    auto* message = static_cast<PageMessage*>(data);
    message->call.emplace(read_page_message(std::move(message->text), message->address));
    g_main_context_invoke(nullptr, answer_page_message, message);
}

// Reading a message can take the main loop tens of milliseconds: it goes to
// a worker, and only the decision and the answer come back here. What the
// shell holds of messages in reading is bounded; a message over that bound
// is answered at once.
gboolean on_page_message(WebKitUserContentManager* manager, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    handle_event(state, [&] {
        WebKitWebView* web_view = web_view_of(state, manager);
        if (web_view == nullptr) {
            return;
        }
        std::optional<std::string> text = message_text(value);
        if (!text) {
            reply_error(reply, "invalid page message: not a JSON text of at most " +
                                   std::to_string(max_page_message_bytes) + " bytes");
            return;
        }
        auto hold = state.page_message_bytes.take(text->size());
        if (!hold) {
            reply_error(reply, "page message not read: the shell already holds " +
                                   std::to_string(state.page_message_bytes.held()) +
                                   " bytes of page messages in reading, and takes at most " +
                                   std::to_string(state.page_message_bytes.limit()));
            return;
        }
        if (state.page_message_reader == nullptr) {
            // One thread of its own, started here: a push never has to start one.
            GError* error = nullptr;
            state.page_message_reader = g_thread_pool_new(read_on_worker, nullptr, 1, TRUE, &error);
            if (state.page_message_reader == nullptr) {
                reply_error(reply, std::string("page message not read: no reading thread: ") +
                                       (error != nullptr ? error->message : "unknown error"));
                g_clear_error(&error);
                return;
            }
        }
        const char* address = webkit_web_view_get_uri(web_view);
        auto message = std::make_unique<PageMessage>(
            state, std::move(*hold), reply, jsc_value_get_context(value),
            std::string(label_of(state, web_view)), std::move(*text),
            address != nullptr ? address : "");
        g_thread_pool_push(state.page_message_reader, message.release(), nullptr);
    });
    return TRUE;
}

}  // namespace

void register_invoke_scheme(ShellState& state, WebKitWebContext* web_context) {
    register_shell_scheme(web_context, std::string(invoke_scheme), on_invoke_request, state);
}

void connect_page_messages(ShellState& state, WebKitUserContentManager* manager) {
    // In the bridge's world only: page scripts cannot see the handler.
    const std::string handler(page_message_handler);
    const std::string world(bridge_world);
    g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(on_page_message), &state);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                           world.c_str());
}

}  // namespace kestrovia::shell::detail
