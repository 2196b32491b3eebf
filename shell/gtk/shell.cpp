// build_shell and run_shell on GTK's main loop.
#include "shell/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "shell/app_address.hpp"
#include "shell/gtk/shell_state.hpp"

namespace kestrovia::shell {

std::string diagnostic(const ShellError& error) {
    return error.text;
}

ShellApp::ShellApp(std::shared_ptr<detail::ShellState> state)
    : state_(std::move(state)), runtime_(ShellRuntime(state_)) {}

EventLoopRecord& ShellApp::event_loop() {
    return state_->event_loop;
}

std::optional<ShellRuntime> ShellApp::take_runtime() {
    return std::exchange(runtime_, std::nullopt);
}

void ShellApp::handle_run_event(RunEvent&) {}

namespace {

// Not 101: the user has been told in a dialog, and nothing crashed.
constexpr int no_window_exit_status = 1;

sigset_t quit_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// A quit that comes while the program is still starting (the context being
// built, the shell set up) waits for the loop instead of killing the process
// with the default action. Blocked on the first thread before any library
// initialiser or `main` runs, so every thread inherits the block; run_shell
// lets the signals in once its handlers are installed.
void hold_quit_signals() {
    const sigset_t signals = quit_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}
[[gnu::used,
  gnu::section(".preinit_array")]] void (*hold_quit_signals_at_start)() = hold_quit_signals;

// A signal held since the start is delivered here, to GLib's handler.
void let_quit_signals_in() {
    const sigset_t signals = quit_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool on_first_thread() {
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

gboolean on_quit_signal(gpointer data) {
    auto& state = *static_cast<detail::ShellState*>(data);
    state.exit_status = 0;
    g_main_loop_quit(state.loop);
    // A dialog runs a loop of its own: end it too.
    if (state.open_dialog != nullptr) {
        gtk_dialog_response(state.open_dialog, GTK_RESPONSE_DELETE_EVENT);
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_start(gpointer data) {
    auto& state = *static_cast<detail::ShellState*>(data);
    detail::handle_event(state, [&] {
        AppHandle handle(state.weak_self.lock());
        detail::prepare_app_origin(state);
        const std::size_t not_created = detail::open_start_windows(state, handle);
        state.context.assets->prepare(handle);
        if (auto done = state.setup_hook(handle); !done) {
            base::fatal("Failed to setup app: " + done.error());
        }
        RunEvent ready(RunEventKind::ready);
        state.run_callback(ready);
        // Nothing would ever end a run without windows: say why and stop.
        if (not_created > 0 && state.window_table.size() == 0 && !state.exit_status) {
            std::fputs("error: no window could be opened: the WebKitGTK runtime is missing\n",
                       stderr);
            state.exit_status = no_window_exit_status;
            g_main_loop_quit(state.loop);
        }
    });
    return G_SOURCE_REMOVE;
}

}  // namespace

base::Result<ShellApp, ShellError> build_shell(ShellBuilder builder, context::AppContext context) {
    base::url::Url own_address = app_own_address(context.config.build);
    auto state = std::make_shared<detail::ShellState>(std::move(context), std::move(own_address));
    state->weak_self = state;
    state->invoke_key = std::move(builder.invoke_key);
    state->bridge_script = std::move(builder.bridge_script);
    state->invoke_handler = std::move(builder.invoke_handler);
    state->setup_hook = std::move(builder.setup_hook);

    // The event loop belongs to the thread that started the process.
    if (!on_first_thread()) {
        base::fatal(
            "the event loop must be created on the main thread: build_shell was called on "
            "another thread");
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        return base::fail(ShellError{"cannot open the display: is DISPLAY set?"});
    }
    state->web_engine_version = builder.runtime_probe ? builder.runtime_probe() : std::nullopt;

    for (const std::string_view name : built_in_plugins) {
        if (auto registered = state->plugins.register_plugin(std::string(name)); !registered) {
            return base::fail(ShellError{registered.error()});
        }
    }
    for (auto& [name, plugin] : builder.plugins) {
        if (auto registered = state->plugins.register_plugin(name); !registered) {
            return base::fail(ShellError{registered.error()});
        }
    }
    state->plugins.initialise_all(state->context.config.plugins);
    return ShellApp(std::move(state));
}

void run_shell(ShellRuntime runtime, RunCallback callback) {
    detail::ShellState& state = runtime.state();
    state.run_callback = std::move(callback);
    state.loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, on_quit_signal, &state);
    g_unix_signal_add(SIGINT, on_quit_signal, &state);
    let_quit_signals_in();
    // Ready comes before the loop first waits.
    g_idle_add_full(G_PRIORITY_HIGH, on_start, &state, nullptr);
    g_main_loop_run(state.loop);
    // Nothing of the shell runs off the main thread past this point.
    detail::stop_page_messages(state);

    if (state.failure) {
        base::resume_fatal(std::move(*state.failure));
    }
    RunEvent exit_event(RunEventKind::exit);
    detail::handle_event(state, [&] { state.run_callback(exit_event); });
    if (state.failure) {
        base::resume_fatal(std::move(*state.failure));
    }
    base::exit_process(state.exit_status.value_or(0));
}

}  // namespace kestrovia::shell
