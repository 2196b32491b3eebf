// Memory exhaustion. The global operator new family (allocation.cpp) ends the
// process here instead of throwing std::bad_alloc; the nothrow forms still
// give back nullptr. The sanitizer build keeps the sanitizer's own.
#pragma once

#include <cstddef>

namespace kestrovia::base {

// Writes "memory allocation of <size> bytes failed" and a line feed to
// standard error without allocating, then aborts.
[[noreturn]] void allocation_failed(std::size_t size) noexcept;

}  // namespace kestrovia::base
