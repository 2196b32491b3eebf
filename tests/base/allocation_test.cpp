/*
 * Checks the process's allocation functions. Every throwing form of operator new, whether plain,
 * array or aligned, aborts with a one-line report of the requested size when memory runs out. The
 * nothrow forms give back null instead, and zero-byte and over-aligned requests behave as the
 * standard requires.
 */
#include "base/allocation.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace kestrovia::base {
namespace {

// More than any address space holds; volatile so that no call is folded away.
volatile std::size_t huge = std::size_t{1} << 62;

// Each result is stored through a volatile pointer, so the allocation cannot be dropped as unused.
void* volatile sink = nullptr;

#if defined(KESTROVIA_SANITIZE)
// Under the sanitizer its own allocation functions replace these, so the exhaustion and nothrow
// checks would exercise other code.
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's operator new is in use"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(AllocationDeathTest, ExhaustionWritesTheSizeAndAborts) {
    SKIP_UNDER_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::function<void()> allocations[] = {
        [] { sink = ::operator new(huge); },
        [] { sink = ::operator new[](huge); },
        [] { sink = ::operator new (huge, std::align_val_t{64}); },
        [] { sink = ::operator new[](huge, std::align_val_t{64}); },
        [] { sink = new char[huge]; },
    };
    for (const auto& allocate : allocations) {
        // The size 2^62 prints as 4611686018427387904, and the anchors require the report to be
        // the child's whole standard error.
        EXPECT_EXIT(allocate(), ::testing::KilledBySignal(SIGABRT),
                    "^memory allocation of 4611686018427387904 bytes failed\n$");
    }
}

TEST(AllocationDeathTest, ReportWritesAnySize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocation_failed(0), ::testing::KilledBySignal(SIGABRT),
                "^memory allocation of 0 bytes failed\n$");
    // On a 64-bit build SIZE_MAX is the twenty-digit number below, so the size is written in full
    // decimal at both extremes.
    EXPECT_EXIT(allocation_failed(SIZE_MAX), ::testing::KilledBySignal(SIGABRT),
                "^memory allocation of 18446744073709551615 bytes failed\n$");
}

TEST(Allocation, NothrowFormsGiveBackNull) {
    SKIP_UNDER_SANITIZER();
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new (huge, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST(Allocation, ZeroBytesAndAlignment) {
    void* first = ::operator new(0);
    void* second = ::operator new(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    ::operator delete(first);
    ::operator delete(second);

    // Alignments run from below to well above the default new alignment, and the sized, aligned
    // delete matches each allocation.
    for (const std::size_t alignment : {1u, 8u, 64u, 4096u}) {
        void* block = ::operator new (100, std::align_val_t{alignment});
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment;
        ::operator delete (block, 100, std::align_val_t{alignment});
    }
}

}  // namespace
}  // namespace kestrovia::base
