// The running shell's state, shared by the adapter's parts. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/fatal.hpp"
#include "context/app_context.hpp"
#include "shell/app_origin_policy.hpp"
#include "shell/bridge_script.hpp"
#include "shell/byte_budget.hpp"
#include "shell/gtk/pending_page_message.hpp"
#include "shell/invoke_bridge.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/shell.hpp"
#include "shell/window_settings.hpp"
#include "shell/window_table.hpp"

namespace kestrovia::shell::detail {

struct ShellState {
    // Owned.
    context::AppContext context;
    InvokeKey invoke_key;
    std::string bridge_script;
    InvokeHandler invoke_handler;
    SetupHook setup_hook;
    PluginRegistry plugins;
    EventLoopRecord event_loop;
    // The table is read under this lock; only the shell writes its caches.
    std::mutex access_table_lock;
    ChannelQueue channels;
    // Page messages taken and not yet answered, in bytes, across all frames.
    ByteBudget page_message_bytes{max_unanswered_page_message_bytes};
    // Those messages by id, while their texts are being read. After the
    // budget, so that they give their bytes back before it goes.
    std::map<std::uint64_t, PendingPageMessage> page_messages;
    std::uint64_t last_page_message_id = 0;
    // Reads page messages off the main loop; made for the first one, and
    // stopped for good when the loop has ended.
    GThreadPool* page_message_reader = nullptr;
    bool page_message_reader_stopped = false;
    // The app's own address, against which app paths resolve.
    base::url::Url app_address;
    // What the security settings add to the app origin's answers; worked
    // out at set-up (prepare_app_origin).
    AppOriginPolicy app_origin_policy;
    // The engine's version when it can run; asked once, when the shell is built.
    std::optional<std::string> web_engine_version;

    std::weak_ptr<ShellState> weak_self;

    // The run.
    RunCallback run_callback;
    GMainLoop* loop = nullptr;
    std::optional<int> exit_status;
    std::optional<base::FatalError> failure;
    WindowTable window_table;

    // Widgets, borrowed from GTK: each lives until its window is destroyed.
    std::map<WebProfile, WebKitWebContext*> web_contexts;  // one per profile
    GtkDialog* open_dialog = nullptr;
    std::map<std::string, WebKitWebView*, std::less<>> web_views;

    ShellState(context::AppContext app_context, base::url::Url own_address)
        : context(std::move(app_context)), app_address(std::move(own_address)) {}
};

// Runs `work` as the body of a GLib callback: a fatal failure stops the loop
// and waits to be passed up through run_shell; nothing unwinds into GLib.
template <class F>
void handle_event(ShellState& state, F&& work) {
    if (state.failure) {
        return;
    }
    auto outcome = base::guard(std::forward<F>(work));
    if (!outcome) {
        state.failure = std::move(outcome).error();
        if (state.loop != nullptr) {
            g_main_loop_quit(state.loop);
        }
    }
}

// Opens every start window of the configuration (on the ready event) and
// says how many could not be created.
std::size_t open_start_windows(ShellState& state, AppHandle& handle);

// Registers one of the shell's URI schemes, secure and CORS-enabled.
void register_shell_scheme(WebKitWebContext* web_context, const std::string& scheme,
                           WebKitURISchemeRequestCallback handler, ShellState& state);

// Answers a scheme request.
void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& answer);

// Works out what the security settings add to the app origin's answers,
// before any page can ask; a policy that cannot be sent is a set-up failure.
void prepare_app_origin(ShellState& state);

// Registers the app origin's scheme on the web context.
void register_app_origin(ShellState& state, WebKitWebContext* web_context);

// Registers the invoke scheme on the web context.
void register_invoke_scheme(ShellState& state, WebKitWebContext* web_context);

// Lets the pages of `manager` send command requests by page message.
void connect_page_messages(ShellState& state, WebKitUserContentManager* manager);

// Keeps the address `web_view` has committed for its main frame, against
// which its page messages are judged.
void track_committed_address(WebKitWebView* web_view);

// Once the loop has ended: stops the page-message reader, waiting for the
// message it is reading, and releases every message not yet answered.
void stop_page_messages(ShellState& state);

// Shows the runtime-missing dialog and returns once it is dismissed.
void show_runtime_missing_dialog(ShellState& state);

}  // namespace kestrovia::shell::detail
