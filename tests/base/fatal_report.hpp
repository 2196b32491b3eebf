// What the tests expect of a fatal report on standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace kestrovia::base::testing {

// The line that only the first report of a process carries.
inline constexpr std::string_view backtrace_hint =
    "kestrovia: set KESTROVIA_BACKTRACE=1 for a stack trace\n";

// `thread` is the name in the thread's record; none for a thread not ours.
inline std::string expected_report(std::optional<std::string_view> thread, int tid,
                                   const std::source_location& where, std::string_view message) {
    const std::string who = thread ? "thread '" + std::string(*thread) + "'" : "an unnamed thread";
    return "\nkestrovia: fatal error in " + who + " (tid " + std::to_string(tid) + ") at " +
           where.file_name() + ":" + std::to_string(where.line()) + ":" +
           std::to_string(where.column()) + ":\n" + std::string(message) + "\n";
}

// The captured text is exactly `report`, with or without the hint: whether an
// earlier test of this process has already had it depends on the test order.
inline ::testing::AssertionResult is_report(const std::string& captured,
                                            const std::string& report) {
    if (captured == report || captured == report + std::string(backtrace_hint)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "captured:\n" << captured << "expected:\n" << report;
}

// Escapes POSIX extended regular expression syntax, for death-test matchers.
inline std::string regex_escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// Reports in these tests must not carry a backtrace: the setting is read at
// the process's first report, so clear it before that.
class FatalReportTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("KESTROVIA_BACKTRACE"); }
};

}  // namespace kestrovia::base::testing
