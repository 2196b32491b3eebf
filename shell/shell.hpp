// Building and running the window shell.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/thread.hpp"
#include "shell/shell_builder.hpp"

namespace kestrovia::context {
struct AppContext;
}

namespace kestrovia::shell {

struct ShellError {
    std::string text;
};
std::string diagnostic(const ShellError& error);

enum class RunEventKind { ready, exit_requested, exit };

class RunEvent {
  public:
    explicit RunEvent(RunEventKind kind) : kind_(kind) {}
    RunEventKind kind() const { return kind_; }
    // Only an exit request can be prevented.
    void prevent_exit() { prevented_ = kind_ == RunEventKind::exit_requested; }
    bool exit_prevented() const { return prevented_; }

  private:
    RunEventKind kind_;
    bool prevented_ = false;
};

using RunEventHandler = std::function<void(AppHandle&, RunEvent&)>;

// The record that tells the application which thread runs the event loop.
struct EventLoopRecord {
    std::mutex lock;
    std::optional<base::ThreadId> main_thread;
};

namespace detail {
struct ShellState;
}

// A shared handle to the running shell.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<detail::ShellState> state) : state_(std::move(state)) {}
    detail::ShellState& state() const { return *state_; }

  private:
    std::shared_ptr<detail::ShellState> state_;
};

// The event loop; run_shell takes it.
class ShellRuntime {
  public:
    explicit ShellRuntime(std::shared_ptr<detail::ShellState> state) : state_(std::move(state)) {}
    detail::ShellState& state() const { return *state_; }

  private:
    std::shared_ptr<detail::ShellState> state_;
};

class ShellApp {
  public:
    explicit ShellApp(std::shared_ptr<detail::ShellState> state);
    EventLoopRecord& event_loop();
    std::optional<ShellRuntime> take_runtime();
    AppHandle handle() const { return AppHandle(state_); }
    // The shell's own handling of a run event, before the program's.
    void handle_run_event(RunEvent& event);

  private:
    std::shared_ptr<detail::ShellState> state_;
    std::optional<ShellRuntime> runtime_;
};

// Takes the builder and the context; creates the event loop on the calling
// thread (which must be the process's first) and checks the engine once. It
// opens no window.
base::Result<ShellApp, ShellError> build_shell(ShellBuilder builder, context::AppContext context);

using RunCallback = std::function<void(RunEvent&)>;

// Runs the event loop for the rest of the process: opens the start windows on
// the ready event and ends the process when the last window has gone (0), on
// SIGTERM or SIGINT (0, also when it came while the program was starting),
// or when event handling failed (101).
[[noreturn]] void run_shell(ShellRuntime runtime, RunCallback callback);

}  // namespace kestrovia::shell
