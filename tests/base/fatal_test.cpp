/*
 * Tests the fatal-error path. fatal writes a report naming the thread, its system id, the source
 * location and the message, and guard catches the failure and returns it as an error result.
 * Foreign exceptions are reported at the guard, and resume_fatal unwinds without writing. A
 * failure outside any guard ends the process with fatal_exit_status, and the death tests check
 * that the backtrace hint follows only a process's first report.
 */
#include "base/fatal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/system_error.hpp"
#include "base/thread.hpp"
#include "fatal_report.hpp"

namespace kestrovia::base {
namespace {

using testing::expected_report;
using testing::is_report;
using ::testing::MatchesRegex;
using testing::regex_escape;
using FatalTest = testing::FatalReportTest;
using FatalDeathTest = testing::FatalReportTest;

// The thread line's pattern: the child's thread id is not known here.
std::string report_pattern(const std::source_location& where, std::string_view message) {
    // The id is matched as any digits because the death test's child has its own; the rest is
    // escaped so the dots and parentheses in the path and text match literally.
    return regex_escape("\nkestrovia: fatal error in thread 'main' (tid ") + "[0-9]+" +
           regex_escape(") at " + std::string(where.file_name()) + ":" +
                        std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                        ":\n" + std::string(message) + "\n");
}

TEST_F(FatalTest, GuardGivesTheFailureBackAfterTheReport) {
    // The same location goes to fatal and to the expected report, so both name one file, line and
    // column.
    const auto where = std::source_location::current();
    ::testing::internal::CaptureStderr();
    // fatal does not return, so the lambda needs no return statement; its int only sets the
    // guard's value type.
    const auto outcome = guard([&]() -> int { fatal("the widget is broken", where); });
    const std::string captured = ::testing::internal::GetCapturedStderr();

    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "the widget is broken");
    EXPECT_TRUE(is_report(
        captured, expected_report("main", system_thread_id(), where, "the widget is broken")));
    // The build names files as they stand in the tree, wherever it was checked out.
    EXPECT_STREQ(where.file_name(), "tests/base/fatal_test.cpp");
}

TEST_F(FatalTest, AThreadNotOursIsReportedAsUnnamed) {
    const auto where = std::source_location::current();
    int tid = 0;
    std::string message;
    ::testing::internal::CaptureStderr();
    // A plain std::thread has no thread record here, so its report says an unnamed thread; its id
    // is read inside it for the expected text.
    std::thread([&] {
        tid = system_thread_id();
        message = guard([&] { fatal("lost in a library's thread", where); }).error().message;
    }).join();
    const std::string captured = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(message, "lost in a library's thread");
    EXPECT_TRUE(is_report(captured,
                          expected_report(std::nullopt, tid, where, "lost in a library's thread")));
}

TEST_F(FatalTest, GuardPassesValuesThrough) {
    const auto value = guard([] { return std::string("kept"); });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "kept");

    int runs = 0;
    // A callable returning void still yields a success result, and it runs once.
    const auto nothing = guard([&] { ++runs; });
    EXPECT_TRUE(nothing);
    EXPECT_EQ(runs, 1);
}

TEST_F(FatalTest, InnermostGuardCatches) {
    ::testing::internal::CaptureStderr();
    bool after_inner = false;
    // The inner guard absorbs the failure, so the outer lambda carries on and returns the inner
    // message as an ordinary value.
    const auto outer = guard([&] {
        const auto inner = guard([] { fatal("inner"); });
        after_inner = true;
        return inner.error().message;
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(after_inner);
    ASSERT_TRUE(outer);
    EXPECT_EQ(*outer, "inner");
}

TEST_F(FatalTest, ForeignExceptionsAreReportedAtTheGuard) {
    struct Case {
        std::function<void()> work;
        std::string message;
    };
    // A std::exception contributes its what() text after the prefix; a thrown value of any other
    // type gets a fixed message.
    const Case cases[] = {
        {[] { throw std::runtime_error("disk on fire"); }, "unhandled exception: disk on fire"},
        {[] { throw 42; }, "unhandled exception of an unknown type"},
    };
    for (const auto& c : cases) {
        const auto where = std::source_location::current();
        ::testing::internal::CaptureStderr();
        // With no fatal call made, the report names the location handed to guard.
        const auto outcome = guard(c.work, where);
        const std::string captured = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, c.message);
        EXPECT_TRUE(
            is_report(captured, expected_report("main", system_thread_id(), where, c.message)));
    }
}

TEST_F(FatalTest, ResumeFatalUnwindsWithoutASecondReport) {
    ::testing::internal::CaptureStderr();
    // resume_fatal carries an error reported elsewhere, so nothing is written, yet the guard still
    // returns it as a failure.
    const auto outcome = guard([] { resume_fatal(FatalError{"already reported"}); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "already reported");
}

TEST_F(FatalTest, ValueOrFatalNamesTheError) {
    Result<int, SystemError> failed = fail(SystemError{EAGAIN});
    ::testing::internal::CaptureStderr();
    // value_or_fatal turns the error into a fatal failure whose message ends with the error's own
    // description.
    const auto outcome = guard([&] { return value_or_fatal(std::move(failed)); });
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message,
              "an operation gave an error where a value was required: error 11 (EAGAIN): "
              "Resource temporarily unavailable");

    EXPECT_EQ(*guard([] { return value_or_fatal(Result<int, SystemError>(5)); }), 5);
}

// Death tests run in a freshly started process each, so "once per process"
// is observable.
TEST_F(FatalDeathTest, ReportShapeHintOnceAndExitStatusOutsideAGuard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto first = std::source_location::current();
    const auto second = std::source_location::current();
    // The first failure is caught and the second, outside any guard, ends the child; the hint
    // appears once, between the two reports.
    EXPECT_EXIT(
        {
            (void)guard([&] { fatal("first failure", first); });
            fatal("second failure", second);
        },
        ::testing::ExitedWithCode(fatal_exit_status),
        MatchesRegex(report_pattern(first, "first failure") +
                     regex_escape(std::string(testing::backtrace_hint)) +
                     report_pattern(second, "second failure")));
}

TEST_F(FatalDeathTest, BacktraceReplacesTheHint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto where = std::source_location::current();
    // The variable is set inside the child, after SetUp cleared it and before the first report,
    // which is when it is read.
    EXPECT_EXIT(
        {
            setenv("KESTROVIA_BACKTRACE", "1", 1);
            fatal("traced", where);
        },
        ::testing::ExitedWithCode(fatal_exit_status),
        MatchesRegex(report_pattern(where, "traced") + "kestrovia: stack trace:\n(.+\n)+"));
}

TEST_F(FatalDeathTest, ResumeFatalOutsideAGuardExitsSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing is reported, so standard error must stay empty.
    EXPECT_EXIT(resume_fatal(FatalError{"reported before"}),
                ::testing::ExitedWithCode(fatal_exit_status), MatchesRegex(""));
}

TEST(ExitProcess, FlushesStandardOutputAndExitsWithTheStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Standard output is moved onto standard error's descriptor with a buffer the short line never
    // fills, so the line shows only if exit_process flushes before exiting with status 3.
    EXPECT_EXIT(
        {
            // Standard output into the captured standard error, fully buffered.
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            static char buffer[256];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            std::fputs("buffered line\n", stdout);
            exit_process(3);
        },
        ::testing::ExitedWithCode(3), MatchesRegex("buffered line\n"));
}

}  // namespace
}  // namespace kestrovia::base
