#include "base/stack_overflow.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#include "base/thread.hpp"

namespace kestrovia::base {
namespace {

volatile bool keep_going = true;

// The volatile store after the call keeps the compiler from turning the
// recursion into a loop.
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (keep_going) {
        frame[1] = static_cast<char>(recurse(depth + 1));
    }
    return frame[0] + frame[1];
}

// A fault that is no stack overflow: a write to a page without access.
void fault_outside_any_stack() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

#if defined(KESTROVIA_SANITIZE)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(StackOverflowDeathTest, SpawnedThreadIsNamedAndDiesBySignal) {
    if (sanitized) {
        GTEST_SKIP() << "the sanitizer reports stack overflows itself";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto slot = ResultSlot<int>();
            auto handle = start_thread(ThreadSpec{"deep recursion", 256 * 1024, next_thread_id()},
                                       slot.share(), [] { return recurse(0); });
            if (handle) {
                (void)handle->join();
            }
        },
        ::testing::KilledBySignal(SIGSEGV),
        "^kestrovia: stack overflow in thread 'deep recursion' \\(tid [0-9]+\\)\n$");
}

TEST(StackOverflowDeathTest, MainThreadIsNamedAndDiesBySignal) {
    if (sanitized) {
        GTEST_SKIP() << "the sanitizer reports stack overflows itself";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recurse(0), ::testing::KilledBySignal(SIGSEGV),
                "^kestrovia: stack overflow in thread 'main' \\(tid [0-9]+\\)\n$");
}

TEST(StackOverflowDeathTest, OtherFaultsGoToTheEarlierHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (sanitized) {
        // The sanitizer's handler was there before ours.
        EXPECT_EXIT(fault_outside_any_stack(), ::testing::ExitedWithCode(1),
                    "AddressSanitizer: SEGV on unknown address");
    } else {
        // Nothing was there before ours: the default action, and no line.
        EXPECT_EXIT(fault_outside_any_stack(), ::testing::KilledBySignal(SIGSEGV), "^$");
    }
}

TEST(StackOverflowDeathTest, ChainsToAHandlerInstalledBeforeIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction earlier = {};
            earlier.sa_handler = [](int) {
                constexpr std::string_view line = "earlier handler\n";
                [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
                _exit(7);
            };
            sigemptyset(&earlier.sa_mask);
            sigaction(SIGSEGV, &earlier, nullptr);
            detail::install_fault_handlers();
            fault_outside_any_stack();
        },
        ::testing::ExitedWithCode(7), "^earlier handler\n$");
}

}  // namespace
}  // namespace kestrovia::base
