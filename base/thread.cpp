#include "base/thread.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/stack_overflow.hpp"

// Referenced from the link line of every program that links kestrovia_base,
// so that the main thread's set-up below is always part of the program.
extern "C" void kestrovia_link_thread_start() {}

namespace kestrovia::base {
namespace {

// The program's own record of the current thread; empty for threads that we
// did not start.
struct ThreadRecord {
    std::string name;
    std::optional<ThreadId> id;
};

thread_local ThreadRecord current;

std::atomic<std::uint64_t> last_thread_id{0};

// The kernel keeps 15 bytes of a thread's name; cut there, but not inside a
// UTF-8 sequence.
void set_kernel_name(const std::string& name) {
    constexpr std::size_t kernel_limit = 15;
    std::size_t length = std::min(name.size(), kernel_limit);
    while (length > 0 && length < name.size() &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    char kernel_name[kernel_limit + 1] = {};
    std::memcpy(kernel_name, name.data(), length);
    // A name the kernel refuses leaves the thread unnamed there, nothing worse.
    pthread_setname_np(pthread_self(), kernel_name);
}

void* run_thread(void* raw) {
    std::unique_ptr<detail::ThreadWork> work(static_cast<detail::ThreadWork*>(raw));
    current.name = std::move(work->name);
    current.id = work->id;
    set_kernel_name(current.name);
    install_stack_overflow_report();

    work->run();
    work.reset();  // lets go of the result slot, after the outcome is in it

    release_stack_overflow_report();
    return nullptr;
}

// Before `main`, and before the ordinary static constructors, so that a
// failure in one of those is already reported as the main thread's. The
// kernel name stays as it is: renaming the main thread renames the process.
[[gnu::constructor(101)]] void start_main_thread() {
    current.name = "main";
    current.id = next_thread_id();
    install_stack_overflow_report();
}

}  // namespace

ThreadId next_thread_id() {
    std::uint64_t last = last_thread_id.load(std::memory_order_relaxed);
    do {
        if (last == std::numeric_limits<std::uint64_t>::max()) {
            fatal("no thread identity is left: all 2^64 - 1 have been given out");
        }
    } while (!last_thread_id.compare_exchange_weak(last, last + 1, std::memory_order_relaxed));
    return ThreadId{last + 1};
}

std::optional<std::string_view> current_thread_name() {
    if (!current.id) {
        return std::nullopt;
    }
    return current.name;
}

std::optional<ThreadId> current_thread_id() {
    return current.id;
}

int system_thread_id() {
    return static_cast<int>(gettid());
}

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept
    : thread_(other.thread_), id_(other.id_), joinable_(std::exchange(other.joinable_, false)) {}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
        if (joinable_) {
            pthread_detach(thread_);
        }
        thread_ = other.thread_;
        id_ = other.id_;
        joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
}

ThreadHandle::~ThreadHandle() {
    if (joinable_) {
        pthread_detach(thread_);
    }
}

Result<void, SystemError> ThreadHandle::join() {
    if (!joinable_) {
        return fail(SystemError{EINVAL});
    }
    if (const int error = pthread_join(thread_, nullptr); error != 0) {
        return fail(SystemError{error});
    }
    joinable_ = false;
    return {};
}

namespace detail {

Result<ThreadHandle, SystemError> start_work(std::unique_ptr<ThreadWork> work,
                                             std::size_t stack_size) {
    const ThreadId id = work->id;  // once started, the thread may free `work` at any time
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, &run_thread, work.get());
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return fail(SystemError{error});  // `work` still owns the work and its slot hold
    }
    work.release();  // the thread owns it now
    return ThreadHandle(thread, id);
}

std::uint64_t exchange_thread_id_counter(std::uint64_t last) {
    return last_thread_id.exchange(last, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace kestrovia::base
