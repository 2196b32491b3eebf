// Fatal failures: the report on standard error, the unwinding to the nearest
// failure guard, and exit status 101.
//
// A fatal failure is written on the failing thread, then unwinds that
// thread's stack (releasing what it built) up to the guard at the thread's
// edge, which hands it back as a value. The guard around `main` turns it into
// exit status 101. No unwinding may cross a GTK, GLib or WebKit callback:
// adapters wrap each callback's body in `guard`.
#pragma once

#include <concepts>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"

namespace kestrovia::base {

inline constexpr int fatal_exit_status = 101;

// The name that begins the program's own lines on standard error.
inline constexpr std::string_view program_name = "kestrovia";

// The environment variable that switches stack traces in fatal reports on ("1").
inline constexpr std::string_view backtrace_variable = "KESTROVIA_BACKTRACE";

// The failure of a guarded piece of work, after its report has been written.
struct FatalError {
    std::string message;
};

// Writes the fatal report for `message` on the current thread and unwinds to
// the nearest `guard`. Outside any guard the process ends with status 101.
//
// The report goes out in one write(2), so that reports of several threads do
// not interleave: an empty line; "kestrovia: fatal error in thread '<name>'
// (tid <tid>) at <file>:<line>:<column>:"; the message. The first report of
// the process adds "kestrovia: set KESTROVIA_BACKTRACE=1 for a stack trace";
// with that variable set to "1" each report is followed by
// "kestrovia: stack trace:" and the trace instead.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Ends the process with `status` through the normal exit clean-up, after
// flushing standard I/O.
[[noreturn]] void exit_process(int status);

// Passes a failure that a guard caught further up, without a second report.
// Outside any guard the process ends with status 101.
[[noreturn]] void resume_fatal(FatalError failure);

namespace detail {
// What `fatal` throws; only `guard` catches it.
struct FatalUnwind {
    std::string message;
};

// Reports an exception that is not a fatal failure (a library's own) as one,
// at the position of the guard that caught it.
FatalError report_foreign_exception(std::exception_ptr failure, std::source_location where);

// Counts the guards on the current thread's stack, so that `fatal` knows
// whether anything will catch its unwinding.
class GuardScope {
  public:
    GuardScope() noexcept;
    ~GuardScope();
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
};
}  // namespace detail

// Runs `work`; a fatal failure inside it comes back as a FatalError.
template <class F>
auto guard(F&& work, std::source_location where = std::source_location::current()) -> Result<
    std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, void, std::invoke_result_t<F>>,
    FatalError> {
    using T = std::invoke_result_t<F>;
    const detail::GuardScope scope;
    try {
        if constexpr (std::is_void_v<T>) {
            std::forward<F>(work)();
            return {};
        } else {
            return std::forward<F>(work)();
        }
    } catch (detail::FatalUnwind& unwind) {
        return fail(FatalError{std::move(unwind.message)});
    } catch (...) {
        return fail(detail::report_foreign_exception(std::current_exception(), where));
    }
}

// An error type's diagnostic text, found by argument-dependent lookup:
// `std::string diagnostic(const E&)`.
template <class E>
concept Diagnosable = requires(const E& e) {
    { diagnostic(e) } -> std::convertible_to<std::string>;
};

// The value of `result`, or a fatal failure saying that an operation gave an
// error where a value was required, with the error's diagnostic text.
template <class T, Diagnosable E>
T value_or_fatal(Result<T, E>&& result,
                 std::source_location where = std::source_location::current()) {
    if (!result) {
        fatal("an operation gave an error where a value was required: " +
                  std::string(diagnostic(result.error())),
              where);
    }
    return std::move(result).value();
}

}  // namespace kestrovia::base
