#include "base/stack_overflow.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/allocation.hpp"
#include "base/fatal.hpp"
#include "base/thread.hpp"

namespace kestrovia::base {
namespace {

// What the handler needs of the current thread, plain data so that reading it
// in the handler touches nothing that could be half made.
struct ThreadStackState {
    std::uintptr_t guard_low = 0;
    std::uintptr_t guard_high = 0;
    const char* name = nullptr;
    std::size_t name_length = 0;
    void* own_alternate_stack = nullptr;  // with its guard page
    std::size_t own_alternate_stack_size = 0;
};

constinit thread_local ThreadStackState this_thread;

struct sigaction segv_before;
struct sigaction bus_before;

std::size_t page_size() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Sized for the chained handlers too: a sanitizer's report runs on it.
std::size_t alternate_stack_size() {
    constexpr std::size_t floor = 64 * 1024;
    return std::max({static_cast<std::size_t>(SIGSTKSZ),
                     static_cast<std::size_t>(getauxval(AT_MINSIGSTKSZ)), floor});
}

void append(char*& out, const char* end, std::string_view text) {
    const auto count = std::min(text.size(), static_cast<std::size_t>(end - out));
    out = std::copy_n(text.data(), count, out);
}

void append_number(char*& out, const char* end, long number) {
    char digits[24];
    std::size_t count = 0;
    auto rest = static_cast<unsigned long>(number);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0 && out < end) {
        *out++ = digits[--count];
    }
}

// Only async-signal-safe calls from here on down.
void write_overflow_line(const ThreadStackState& self) {
    char line[512];
    char* out = line;
    const char* end = line + sizeof line;
    append(out, end, program_name);
    append(out, end, ": stack overflow in ");
    if (self.name != nullptr) {
        append(out, end, "thread '");
        append(out, end, std::string_view(self.name, self.name_length).substr(0, 400));
        append(out, end, "'");
    } else {
        append(out, end, "an unnamed thread");
    }
    append(out, end, " (tid ");
    append_number(out, end, static_cast<long>(gettid()));
    append(out, end, ")\n");
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
}

// Back to the default action, and the signal again: it is blocked while this
// handler runs, so it arrives as the handler returns and ends the process.
void die_by(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    const ThreadStackState& self = this_thread;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (self.guard_low <= address && address < self.guard_high) {
        write_overflow_line(self);
        die_by(signal);
        return;
    }
    const struct sigaction& before = signal == SIGSEGV ? segv_before : bus_before;
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else {
        die_by(signal);
    }
}

void find_guard_page(ThreadStackState& self) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;  // no bounds, no report: an overflow still kills the process
    }
    void* stack_low = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard_size = 0;
    pthread_attr_getstack(&attributes, &stack_low, &stack_size);
    pthread_attr_getguardsize(&attributes, &guard_size);
    pthread_attr_destroy(&attributes);
    if (getpid() == gettid()) {
        // The main thread's stack grows on demand up to its limit, and the
        // kernel faults just below that limit; there is no guard of glibc's.
        guard_size = page_size();
    }
    self.guard_high = reinterpret_cast<std::uintptr_t>(stack_low);
    self.guard_low = self.guard_high - guard_size;
}

void set_alternate_stack(ThreadStackState& self) {
    stack_t present = {};
    if (sigaltstack(nullptr, &present) == 0 && (present.ss_flags & SS_DISABLE) == 0) {
        return;  // a sanitizer's; it frees it itself
    }
    const std::size_t guard = page_size();
    const std::size_t size = alternate_stack_size();
    void* mapping = mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
        allocation_failed(guard + size);
    }
    // A guard page of its own, so that an overflow of the handler faults too.
    mprotect(mapping, guard, PROT_NONE);
    stack_t alternate = {};
    alternate.ss_sp = static_cast<char*>(mapping) + guard;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
    self.own_alternate_stack = mapping;
    self.own_alternate_stack_size = guard + size;
}

}  // namespace

void install_stack_overflow_report() {
    static std::once_flag handlers_installed;
    std::call_once(handlers_installed, detail::install_fault_handlers);

    ThreadStackState& self = this_thread;
    if (const auto name = current_thread_name()) {
        self.name = name->data();
        self.name_length = name->size();
    }
    find_guard_page(self);
    set_alternate_stack(self);
}

void release_stack_overflow_report() {
    ThreadStackState& self = this_thread;
    self.guard_low = 0;
    self.guard_high = 0;
    if (self.own_alternate_stack != nullptr) {
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(self.own_alternate_stack, self.own_alternate_stack_size);
        self.own_alternate_stack = nullptr;
        self.own_alternate_stack_size = 0;
    }
}

namespace detail {

void install_fault_handlers() {
    struct sigaction action = {};
    action.sa_sigaction = &on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &segv_before);
    sigaction(SIGBUS, &action, &bus_before);
}

}  // namespace detail
}  // namespace kestrovia::base
