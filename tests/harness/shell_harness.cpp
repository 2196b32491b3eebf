// The shipped context and shell driven through seams a test needs: the shell
// built on the wrong thread, a start window that cannot be set up, the engine
// probe forced to fail, and security settings that cannot be sent.
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/fatal.hpp"
#include "base/thread.hpp"
#include "context/app_context.hpp"
#include "shell/shell.hpp"

using namespace kestrovia;

namespace {

// Builds the shell or ends the process through value_or_fatal, then hands the runtime to
// run_shell; the app sits in a shared_ptr so the event callback holds its own reference for as
// long as run_shell calls it.
[[noreturn]] void run(shell::ShellBuilder builder, context::AppContext app_context) {
    auto app = std::make_shared<shell::ShellApp>(
        base::value_or_fatal(shell::build_shell(std::move(builder), std::move(app_context))));
    std::optional<shell::ShellRuntime> runtime = app->take_runtime();
    shell::run_shell(std::move(*runtime),
                     [app](shell::RunEvent& event) { app->handle_run_event(event); });
}

// Builds a second, independent shell and context on a new thread with a one-mebibyte stack; the
// thread reports through the slot, storing 0 when build_shell returned a value and 1 otherwise.
[[noreturn]] void build_shell_on_another_thread() {
    base::ResultSlot<int> slot;
    auto thread = base::start_thread(
        base::ThreadSpec{"harness shell thread", 1024 * 1024, base::next_thread_id()}, slot.share(),
        [] {
            auto built =
                shell::build_shell(shell::default_shell_builder(),
                                   context::build_app_context(context::make_embedded_assets()));
            return built ? 0 : 1;
        });
    // A thread that cannot start or be joined is reported apart from whatever build_shell did.
    if (!thread || !thread->join()) {
        base::fatal("the harness thread did not run");
    }
    auto outcome = slot.take();
    if (outcome && *outcome) {
        base::fatal("build_shell ran on another thread without failing");
    }
    // Whatever passed the check above, the process ends with the fatal exit status.
    base::exit_process(base::fatal_exit_status);
}

// Each matching mode either runs the shell or ends the process, so the checks below never fall
// into each other; an unmatched mode reaches the usage text and exit status 2.
[[noreturn]] void start(const char* mode) {
    shell::ShellBuilder builder = shell::default_shell_builder();
    context::AppContext app_context = context::build_app_context(context::make_embedded_assets());
    if (std::strcmp(mode, "off-main-thread") == 0) {
        build_shell_on_another_thread();
    }
    if (std::strcmp(mode, "duplicate-label") == 0) {
        // Appends a copy of the first window, so two definitions carry the same label; front()
        // requires at least one window.
        auto& windows = app_context.config.app.windows;
        windows.push_back(windows.front());
        run(std::move(builder), std::move(app_context));
    }
    if (std::strcmp(mode, "runtime-missing") == 0) {
        // An empty optional from the probe is how the builder is told no engine was found.
        builder.runtime_probe = [] { return std::optional<std::string>(); };
        run(std::move(builder), std::move(app_context));
    }
    context::SecuritySettings& security = app_context.config.app.security;
    if (std::strcmp(mode, "policy-line-break") == 0) {
        security.content_policy = context::ContentPolicy("default-src 'self'\r\nX-Injected: 1");
        run(std::move(builder), std::move(app_context));
    }
    if (std::strcmp(mode, "header-line-break") == 0) {
        // emplace default-constructs the header set before slot 0 is filled; the policy test shows
        // slot 0 goes out as Access-Control-Allow-Credentials.
        security.response_headers.emplace();
        security.response_headers->values[0] = context::HeaderValue("true\r\nSet-Cookie: a=b");
        run(std::move(builder), std::move(app_context));
    }
    std::fprintf(stderr,
                 "usage: kestrovia-shell-harness off-main-thread|duplicate-label|runtime-missing|"
                 "policy-line-break|header-line-break\n");
    base::exit_process(2);
}

}  // namespace

int main(int argc, char** argv) {
    // An empty mode matches nothing, so a wrong argument count prints the usage and exits with 2.
    if (argc != 2) {
        start("");
    }
    (void)base::guard([&] { start(argv[1]); });
    // start never returns normally, so reaching here means guard came back and the process ends
    // with the fatal status.
    base::exit_process(base::fatal_exit_status);
}
