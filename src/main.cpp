// Kestrovia Desktop: prepares the window shell, builds the application
// context on a thread of its own, and gives the rest of the process to the
// shell. Every failure on this road ends the process with status 101.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/fatal.hpp"
#include "base/thread.hpp"
#include "context/app_context.hpp"
#include "shell/shell.hpp"

namespace {

using namespace kestrovia;

constexpr std::string_view context_thread_name = "kestrovia-shell app context init";
static_assert(context_thread_name.size() == 32);
constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

constexpr std::string_view context_failure_line =
    "error: the generated application context failed while it was being created\n";
constexpr std::string_view start_up_failure_message = "Fehler beim Starten von Kestrovia";

// The program adds nothing to the shell's handling of run events.
void run_event_handler(shell::AppHandle&, shell::RunEvent&) {}

context::AppContext build_context_on_its_thread(context::EmbeddedAssets assets) {
    base::ResultSlot<context::AppContext> slot;
    auto thread =
        base::start_thread(base::ThreadSpec{std::string(context_thread_name),
                                            context_thread_stack_size, base::next_thread_id()},
                           slot.share(), [assets = std::move(assets)]() mutable {
                               return context::build_app_context(std::move(assets));
                           });
    if (!thread) {
        base::fatal("unable to create thread with 8MiB stack: " + base::diagnostic(thread.error()));
    }
    if (auto joined = thread->join(); !joined) {
        base::fatal("failed to join on thread: " + base::display(joined.error()));
    }
    if (!slot.is_sole_holder()) {
        base::fatal("threads should not terminate unexpectedly");
    }
    std::optional<base::ResultSlot<context::AppContext>::Outcome> outcome = slot.take();
    if (!outcome) {
        base::fatal("the context creation thread ended without a result");
    }
    if (!*outcome) {
        // The thread has written its own report; nothing more is released.
        std::fputs(context_failure_line.data(), stderr);
        base::exit_process(base::fatal_exit_status);
    }
    return std::move(*outcome).value();
}

[[noreturn]] void start() {
    shell::ShellBuilder builder = shell::default_shell_builder();
    context::AppContext app_context = build_context_on_its_thread(context::make_embedded_assets());

    auto built = shell::build_shell(std::move(builder), std::move(app_context));
    if (!built) {
        base::fatal(std::string(start_up_failure_message) + ": " +
                    shell::diagnostic(built.error()));
    }
    auto app = std::make_shared<shell::ShellApp>(std::move(built).value());
    {
        shell::EventLoopRecord& loop = app->event_loop();
        const std::lock_guard lock(loop.lock);
        loop.main_thread = base::current_thread_id();
    }
    std::optional<shell::ShellRuntime> runtime = app->take_runtime();
    if (!runtime) {
        base::fatal("the shell holds no runtime");
    }
    shell::AppHandle handle = app->handle();
    shell::run_shell(std::move(*runtime), [app, handle](shell::RunEvent& event) mutable {
        app->handle_run_event(event);
        run_event_handler(handle, event);
    });
}

}  // namespace

int main() {
    // `start` never returns; a failure comes back here with its report written.
    (void)base::guard(start);
    base::exit_process(base::fatal_exit_status);
}
