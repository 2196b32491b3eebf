/*
 * Writes fatal reports to standard error, then either ends the process or unwinds to a guard,
 * depending on a per-thread count of active guards. `fatal` reports first and then checks
 * `guard_depth`: zero means nothing on this thread will catch, so it exits with the fatal status;
 * otherwise it throws `FatalUnwind`, which only `guard` catches. `resume_fatal` makes the same
 * choice without reporting, for a failure whose report is already out. Reports from all threads
 * share one lock and one flag, so the stack-trace hint appears in at most one report per process.
 */
#include "base/fatal.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/thread.hpp"

namespace kestrovia::base {
namespace {

// Per thread, because a guard on another thread's stack cannot catch this thread's unwinding; only
// guards entered on this thread count.
thread_local int guard_depth = 0;

// Serialises whole reports and decides which of them carries the hint.
std::mutex report_lock;
// Read and set only under report_lock; once set it stays set, so later reports skip the hint.
bool hint_written = false;

bool backtraces_on() {
    // Read once: getenv races with a setenv that GLib or GTK may do later.
    static const bool on = [] {
        // getenv needs a null-terminated name, which a string_view does not promise.
        const char* value = std::getenv(std::string(backtrace_variable).c_str());
        return value != nullptr && std::string_view(value) == "1";
    }();
    return on;
}

void write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // Standard error is gone: nobody is left to tell.
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The text is built before the lock is taken, so only the writing is serialised; the trace goes
// out after the text while the lock is still held, so no other report lands between them.
void write_report(std::string_view message, const std::source_location& where) {
    std::string report = "\n";
    report += program_name;
    report += ": fatal error in ";
    if (const auto name = current_thread_name()) {
        report += "thread '";
        report += *name;
        report += '\'';
    } else {
        report += "an unnamed thread";
    }
    report += " (tid ";
    report += std::to_string(system_thread_id());
    report += ") at ";
    report += where.file_name();
    report += ':';
    report += std::to_string(where.line());
    report += ':';
    report += std::to_string(where.column());
    report += ":\n";
    report += message;
    report += '\n';

    const bool backtrace = backtraces_on();
    const std::lock_guard lock(report_lock);
    if (!backtrace && !hint_written) {
        hint_written = true;
        report += program_name;
        report += ": set ";
        report += backtrace_variable;
        report += "=1 for a stack trace\n";
    }
    if (backtrace) {
        report += program_name;
        report += ": stack trace:\n";
    }
    write_all(report);
    if (backtrace) {
        void* frames[128];
        const int depth = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    }
}

}  // namespace

// The report is written before the depth check, so even an unguarded failure leaves its text on
// standard error before the exit.
void fatal(std::string_view message, std::source_location where) {
    write_report(message, where);
    if (guard_depth == 0) {
        exit_process(fatal_exit_status);
    }
    throw detail::FatalUnwind{std::string(message)};
}

void resume_fatal(FatalError failure) {
    if (guard_depth == 0) {
        exit_process(fatal_exit_status);
    }
    throw detail::FatalUnwind{std::move(failure.message)};
}

void exit_process(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

namespace detail {

FatalError report_foreign_exception(std::exception_ptr failure, std::source_location where) {
    std::string message;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& exception) {
        message = std::string("unhandled exception: ") + exception.what();
    } catch (...) {
        message = "unhandled exception of an unknown type";
    }
    write_report(message, where);
    return FatalError{std::move(message)};
}

GuardScope::GuardScope() noexcept {
    ++guard_depth;
}

GuardScope::~GuardScope() {
    --guard_depth;
}

}  // namespace detail
}  // namespace kestrovia::base
