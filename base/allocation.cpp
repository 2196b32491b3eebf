#include "base/allocation.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

// Referenced from the link line of every program that links kestrovia_base:
// an archive member is linked only when something needs it, and a program
// might otherwise get libstdc++'s operator new, which throws.
extern "C" void kestrovia_link_allocation() {}

namespace kestrovia::base {

void allocation_failed(std::size_t size) noexcept {
    constexpr std::string_view head = "memory allocation of ";
    constexpr std::string_view tail = " bytes failed\n";
    char line[head.size() + 20 + tail.size()];
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);

    char* out = line;
    out = std::copy(head.begin(), head.end(), out);
    while (count > 0) {
        *out++ = digits[--count];
    }
    out = std::copy(tail.begin(), tail.end(), out);
    // One attempt: with no memory left there is nothing to retry with.
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
    std::abort();
}

}  // namespace kestrovia::base

#if !defined(KESTROVIA_SANITIZE)

namespace {

// A zero-byte request still needs an address of its own.
void* allocate(std::size_t size) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    void* memory = nullptr;
    if (posix_memalign(&memory, align, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    return memory;
}

void* allocate_or_abort(std::size_t size) noexcept {
    void* memory = allocate(size);
    if (memory == nullptr) {
        kestrovia::base::allocation_failed(size);
    }
    return memory;
}

void* allocate_or_abort(std::size_t size, std::align_val_t alignment) noexcept {
    void* memory = allocate(size, alignment);
    if (memory == nullptr) {
        kestrovia::base::allocation_failed(size);
    }
    return memory;
}

}  // namespace

// The new handler is not consulted: exhausted memory ends the process at once.
void* operator new(std::size_t size) {
    return allocate_or_abort(size);
}
void* operator new[](std::size_t size) {
    return allocate_or_abort(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_abort(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_abort(size, alignment);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}

// malloc and posix_memalign memory alike goes back through free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}

#endif
