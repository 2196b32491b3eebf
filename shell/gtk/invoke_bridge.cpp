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

// What the reading thread gets of a page message: plain data, no engine
// object and nothing of the shell's state. Made and freed on the main
// thread; one the reader drops unread at a quit is freed by the stop there,
// and one handed back after the loop has ended goes with the process.
struct PageMessageReading {
    std::weak_ptr<ShellState> state;  // touched on the main thread only
    std::uint64_t id = 0;
    std::string text;
    std::string main_frame;
    std::optional<base::Result<CommandCall, std::string>> call;
    std::optional<base::FatalError> failure;
};

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// Back on the main thread: the decision and the answer.
gboolean answer_page_message(gpointer data) {
    const std::unique_ptr<PageMessageReading> reading(static_cast<PageMessageReading*>(data));
    const std::shared_ptr<ShellState> state = reading->state.lock();
    if (!state) {
        return G_SOURCE_REMOVE;
    }
    const auto found = state->page_messages.find(reading->id);
    if (found == state->page_messages.end()) {
        return G_SOURCE_REMOVE;  // released at a quit
    }
    const PendingPageMessage message = std::move(found->second);
    state->page_messages.erase(found);
    handle_event(*state, [&] {
        if (reading->failure) {
            base::resume_fatal(std::move(*reading->failure));
        }
        auto& call = *reading->call;
        if (!call) {
            reply_error(message.reply(), call.error());
            return;
        }
        auto outcome = handle_call(bridge_of(*state), Caller{message.label(), message.label()},
                                   std::move(call).value(), {});
        // A wrong key gets nothing: the message is released unanswered, the
        // frame gets an empty reply, and its call fails there.
        if (outcome) {
            const std::string answer = page_message_answer(*outcome);
            JSCValue* reply_value = jsc_value_new_string(message.context(), answer.c_str());
            webkit_script_message_reply_return_value(message.reply(), reply_value);
            g_object_unref(reply_value);
        }
    });
    return G_SOURCE_REMOVE;
}

// On the reader's thread: the bounded JSON check, which can take a while for
// a large message. The result goes back as a source on the main context,
// which only the main thread runs, even once the loop has ended.
void read_on_worker(gpointer data, gpointer) {
    auto* reading = static_cast<PageMessageReading*>(data);
    auto done = base::guard([&] {
        reading->call.emplace(read_page_message(std::move(reading->text), reading->main_frame));
    });
    if (!done) {
        reading->failure = std::move(done).error();
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, answer_page_message, reading, nullptr);
}

void free_unread(gpointer data) {
    delete static_cast<PageMessageReading*>(data);
}

constexpr const char* committed_address_key = "kestrovia-committed-address";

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
        if (state.page_message_reader_stopped) {
            reply_error(reply, "page message not read: the program is quitting");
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
            state.page_message_reader =
                g_thread_pool_new_full(read_on_worker, nullptr, free_unread, 1, TRUE, &error);
            if (state.page_message_reader == nullptr) {
                reply_error(reply, std::string("page message not read: no reading thread: ") +
                                       (error != nullptr ? error->message : "unknown error"));
                g_clear_error(&error);
                return;
            }
        }
        const std::uint64_t id = ++state.last_page_message_id;
        state.page_messages.emplace(
            id, PendingPageMessage(std::move(*hold), reply, jsc_value_get_context(value),
                                   std::string(label_of(state, web_view))));
        const auto* committed =
            static_cast<const char*>(g_object_get_data(G_OBJECT(web_view), committed_address_key));
        auto reading = std::make_unique<PageMessageReading>(PageMessageReading{
            .state = state.weak_self,
            .id = id,
            .text = std::move(*text),
            .main_frame = committed != nullptr ? committed : "",
            .call = std::nullopt,
            .failure = std::nullopt,
        });
        g_thread_pool_push(state.page_message_reader, reading.release(), nullptr);
    });
    return TRUE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* address = webkit_web_view_get_uri(web_view);
        g_object_set_data_full(G_OBJECT(web_view), committed_address_key,
                               g_strdup(address != nullptr ? address : ""), g_free);
    }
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

void track_committed_address(WebKitWebView* web_view) {
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void stop_page_messages(ShellState& state) {
    state.page_message_reader_stopped = true;
    if (state.page_message_reader != nullptr) {
        // Waits for the message being read; frees the rest here, unread.
        g_thread_pool_free(state.page_message_reader, TRUE, TRUE);
        state.page_message_reader = nullptr;
    }
    state.page_messages.clear();
}

}  // namespace kestrovia::shell::detail
