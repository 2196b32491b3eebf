#include "base/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <source_location>
#include <string>
#include <thread>

#include "base/system_error.hpp"
#include "fatal_report.hpp"

namespace kestrovia::base {
namespace {

using testing::expected_report;
using testing::is_report;
using ThreadTest = testing::FatalReportTest;

constexpr std::size_t eight_mib = 8 * 1024 * 1024;

std::string kernel_name_of_current_thread() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST_F(ThreadTest, ValueComesBackThroughTheSlot) {
    auto slot = ResultSlot<int>();
    const ThreadId id = next_thread_id();
    std::string seen_name;
    std::optional<ThreadId> seen_id;
    int seen_tid = 0;

    auto handle = start_thread(ThreadSpec{"worker", eight_mib, id}, slot.share(), [&] {
        seen_name = current_thread_name().value_or("");
        seen_id = current_thread_id();
        seen_tid = system_thread_id();
        return 42;
    });
    ASSERT_TRUE(handle) << diagnostic(handle.error());
    EXPECT_EQ(handle->id(), id);
    ASSERT_TRUE(handle->join());

    EXPECT_TRUE(slot.is_sole_holder());
    auto outcome = slot.take();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(**outcome, 42);
    EXPECT_FALSE(slot.take().has_value());  // taking leaves the slot empty

    EXPECT_EQ(seen_name, "worker");
    EXPECT_EQ(seen_id, id);
    EXPECT_NE(seen_tid, 0);
    EXPECT_NE(seen_tid, system_thread_id());
}

TEST_F(ThreadTest, KernelGetsTheNameCutTo15Bytes) {
    struct Case {
        std::string name;
        std::string kernel_name;
    };
    const Case cases[] = {
        {"worker", "worker"},
        {"kestrovia-generated-context-make", "kestrovia-gener"},
        // 14 bytes and a two-byte letter: the cut falls before the letter.
        {"aaaaaaaaaaaaaa\xc3\xbc", "aaaaaaaaaaaaaa"},
    };
    for (const auto& c : cases) {
        auto slot = ResultSlot<std::string>();
        std::string record_name;
        auto handle =
            start_thread(ThreadSpec{c.name, eight_mib, next_thread_id()}, slot.share(), [&] {
                record_name = current_thread_name().value_or("");
                return kernel_name_of_current_thread();
            });
        ASSERT_TRUE(handle);
        ASSERT_TRUE(handle->join());
        auto outcome = slot.take();
        ASSERT_TRUE(outcome && *outcome);
        EXPECT_EQ(**outcome, c.kernel_name);
        EXPECT_EQ(record_name, c.name);
    }
}

TEST_F(ThreadTest, FailureComesBackAsAValueAndTheReportNamesTheThread) {
    auto slot = ResultSlot<int>();
    int worker_tid = 0;
    const auto where = std::source_location::current();
    ::testing::internal::CaptureStderr();
    auto handle = start_thread(ThreadSpec{"context creation", eight_mib, next_thread_id()},
                               slot.share(), [&]() -> int {
                                   worker_tid = system_thread_id();
                                   fatal("context broke", where);
                               });
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->join());
    const std::string captured = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(slot.is_sole_holder());
    auto outcome = slot.take();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message, "context broke");
    EXPECT_TRUE(is_report(captured,
                          expected_report("context creation", worker_tid, where, "context broke")));
}

TEST_F(ThreadTest, StartFailureGivesTheSystemErrorAndReleasesWorkAndSlot) {
    struct Case {
        std::size_t stack_size;
        std::string diagnostic;
    };
    const Case cases[] = {
        // More than the address space holds: pthread_create cannot map it.
        {std::size_t{1} << 62, "error 11 (EAGAIN): Resource temporarily unavailable"},
        // Below PTHREAD_STACK_MIN: refused before any thread exists.
        {1, "error 22 (EINVAL): Invalid argument"},
    };
    for (const auto& c : cases) {
        auto slot = ResultSlot<int>();
        auto owned = std::make_shared<int>(0);
        bool ran = false;
        auto handle = start_thread(ThreadSpec{"never runs", c.stack_size, next_thread_id()},
                                   slot.share(), [&ran, owned] {
                                       ran = true;
                                       return *owned;
                                   });
        ASSERT_FALSE(handle) << c.stack_size;
        EXPECT_EQ(diagnostic(handle.error()), c.diagnostic);
        EXPECT_FALSE(ran);
        EXPECT_EQ(owned.use_count(), 1);  // the prepared work is gone
        EXPECT_TRUE(slot.is_sole_holder());
        EXPECT_FALSE(slot.take().has_value());
    }
}

TEST_F(ThreadTest, JoinTwiceIsAnError) {
    auto slot = ResultSlot<int>();
    auto handle = start_thread(ThreadSpec{"short", eight_mib, next_thread_id()}, slot.share(),
                               [] { return 1; });
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->join());
    const auto again = handle->join();
    ASSERT_FALSE(again);
    EXPECT_EQ(display(again.error()), "Invalid argument (os error 22)");
}

TEST_F(ThreadTest, IdentitiesCountUpAndRunOutAt2To64Minus1) {
    const std::uint64_t saved = detail::exchange_thread_id_counter(41);
    EXPECT_EQ(next_thread_id().value, 42u);
    EXPECT_EQ(next_thread_id().value, 43u);

    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    detail::exchange_thread_id_counter(max - 1);
    EXPECT_EQ(next_thread_id().value, max);
    ::testing::internal::CaptureStderr();
    const auto exhausted = guard([] { return next_thread_id(); });
    const std::string captured = ::testing::internal::GetCapturedStderr();
    detail::exchange_thread_id_counter(saved);

    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().message,
              "no thread identity is left: all 2^64 - 1 have been given out");
    // The position is the library's own, named as the file stands in the tree.
    const std::string thread_line = "\nkestrovia: fatal error in thread 'main' (tid " +
                                    std::to_string(system_thread_id()) + ") at base/thread.cpp:";
    EXPECT_TRUE(captured.starts_with(thread_line)) << captured;
}

TEST(MainThread, IsMainInOurRecordOnlyAndHasAnIdentity) {
    EXPECT_EQ(current_thread_name(), "main");
    EXPECT_TRUE(current_thread_id().has_value());
    // The kernel name stays the program's, so that ps and pgrep find it.
    EXPECT_EQ(kernel_name_of_current_thread(),
              std::string(program_invocation_short_name).substr(0, 15));
}

TEST(ForeignThread, IsUnnamedAndHasNoIdentity) {
    bool named = true;
    std::optional<ThreadId> id = ThreadId{1};
    std::thread([&] {
        named = current_thread_name().has_value();
        id = current_thread_id();
    }).join();
    EXPECT_FALSE(named);
    EXPECT_FALSE(id.has_value());
}

TEST(ResultSlot, CountsItsHolders) {
    auto slot = ResultSlot<int>();
    EXPECT_TRUE(slot.is_sole_holder());
    {
        auto other = slot.share();
        EXPECT_FALSE(slot.is_sole_holder());
        EXPECT_FALSE(other.is_sole_holder());
        other.fill(7);
        auto moved = std::move(other);
        EXPECT_FALSE(other.is_sole_holder());  // a moved-from slot holds nothing
        EXPECT_FALSE(slot.is_sole_holder());
    }
    ASSERT_TRUE(slot.is_sole_holder());
    auto outcome = slot.take();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, 7);
}

}  // namespace
}  // namespace kestrovia::base
