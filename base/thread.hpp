// Threads of our own: a name, a chosen stack size, a run-time identity, and a
// result slot through which the work's outcome comes back.
//
// The program's own record of a thread keeps its whole name; the kernel gets
// the first 15 bytes (all it keeps). The main thread is "main" in that record
// from before `main` runs; its kernel name stays the program's, so that ps and
// pgrep still find the program by name.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/fatal.hpp"
#include "base/result.hpp"
#include "base/system_error.hpp"

namespace kestrovia::base {

// A thread's run-time identity, unique for the life of the process.
struct ThreadId {
    std::uint64_t value = 0;
    friend bool operator==(ThreadId, ThreadId) = default;
};

// A fresh identity from the process-wide counter, which counts up from 1. A
// fatal failure once the counter has reached 2^64 - 1.
ThreadId next_thread_id();

// The current thread's name as its record holds it; none for a thread that
// we did not start (GLib's, WebKit's). Valid until the thread ends.
std::optional<std::string_view> current_thread_name();

// The current thread's run-time identity; none for a thread we did not start.
std::optional<ThreadId> current_thread_id();

// The kernel's id of the current thread (gettid).
int system_thread_id();

struct ThreadSpec {
    std::string name;
    std::size_t stack_size = 0;  // bytes
    ThreadId id;
};

// Where a thread's outcome comes back: empty, then the work's value or its
// failure. Each ResultSlot object is one hold on the shared slot; the slot is
// freed when the last hold goes. No lock: the thread fills the slot before it
// lets go of its hold, and the other side reads only once it is the sole
// holder.
template <class T>
class ResultSlot {
  public:
    using Outcome = Result<T, FatalError>;

    ResultSlot() : shared_(new Shared) {}
    ResultSlot(ResultSlot&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    ResultSlot& operator=(ResultSlot&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::exchange(other.shared_, nullptr);
        }
        return *this;
    }
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;
    ~ResultSlot() { release(); }

    // A further hold on the same slot.
    ResultSlot share() const {
        shared_->holders.fetch_add(1, std::memory_order_relaxed);
        return ResultSlot(shared_);
    }

    // True when no other hold is left; it also makes the outcome written
    // under the other holds visible here.
    bool is_sole_holder() const {
        return shared_ != nullptr && shared_->holders.load(std::memory_order_acquire) == 1;
    }

    void fill(Outcome outcome) { shared_->outcome.emplace(std::move(outcome)); }

    // Takes the outcome out and leaves the slot empty. Only for the sole holder.
    std::optional<Outcome> take() {
        assert(is_sole_holder());
        std::optional<Outcome> outcome = std::move(shared_->outcome);
        shared_->outcome.reset();
        return outcome;
    }

  private:
    struct Shared {
        std::atomic<std::size_t> holders{1};
        std::optional<Outcome> outcome;
    };

    explicit ResultSlot(Shared* shared) : shared_(shared) {}

    void release() noexcept {
        // Release: our writes to the outcome come before the count drops.
        // Acquire: the last holder sees every other holder's writes.
        if (shared_ != nullptr && shared_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete shared_;
        }
        shared_ = nullptr;
    }

    Shared* shared_;
};

class ThreadHandle;

namespace detail {
class ThreadWork;
Result<ThreadHandle, SystemError> start_work(std::unique_ptr<ThreadWork> work,
                                             std::size_t stack_size);
}  // namespace detail

// A started thread. Dropping a handle that was not joined detaches the thread.
class ThreadHandle {
  public:
    ThreadHandle(ThreadHandle&& other) noexcept;
    ThreadHandle& operator=(ThreadHandle&& other) noexcept;
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    ~ThreadHandle();

    // Waits without a time limit until the thread has ended. A handle is
    // joined once; a second call fails with EINVAL.
    Result<void, SystemError> join();

    ThreadId id() const { return id_; }

  private:
    friend Result<ThreadHandle, SystemError> detail::start_work(
        std::unique_ptr<detail::ThreadWork> work, std::size_t stack_size);
    ThreadHandle(pthread_t thread, ThreadId id) : thread_(thread), id_(id), joinable_(true) {}

    pthread_t thread_;
    ThreadId id_;
    bool joinable_;
};

namespace detail {

// The prepared work of a thread: everything it owns, its name and identity.
class ThreadWork {
  public:
    ThreadWork(std::string thread_name, ThreadId thread_id)
        : name(std::move(thread_name)), id(thread_id) {}
    virtual ~ThreadWork() = default;
    // Runs the work inside a failure guard and fills the slot with its outcome.
    virtual void run() = 0;

    std::string name;
    ThreadId id;
};

template <class T, class F>
class SlotWork final : public ThreadWork {
  public:
    SlotWork(ThreadSpec&& spec, ResultSlot<T>&& slot, F&& work)
        : ThreadWork(std::move(spec.name), spec.id),
          slot_(std::move(slot)),
          work_(std::move(work)) {}

    void run() override {
        auto outcome = guard([this]() -> T { return std::invoke(std::move(*work_)); });
        work_.reset();  // what the work still owns goes before its outcome is handed over
        slot_.fill(std::move(outcome));
    }

  private:
    ResultSlot<T> slot_;
    std::optional<F> work_;
};

// Sets the identity counter to `last` (the last identity handed out) and gives
// back the old value. For tests.
std::uint64_t exchange_thread_id_counter(std::uint64_t last);

}  // namespace detail

// Starts a thread that runs `work` inside a failure guard and puts its value,
// or its failure, into `slot`; the thread then lets go of `slot`. On a start
// failure, `work` and `slot` are released here and the error is the system's.
template <class T, class F>
Result<ThreadHandle, SystemError> start_thread(ThreadSpec spec, ResultSlot<T> slot, F&& work) {
    static_assert(std::is_same_v<std::invoke_result_t<std::decay_t<F>&&>, T>,
                  "the work must give back the slot's value type");
    const std::size_t stack_size = spec.stack_size;
    return detail::start_work(
        std::make_unique<detail::SlotWork<T, std::decay_t<F>>>(
            std::move(spec), std::move(slot), std::decay_t<F>(std::forward<F>(work))),
        stack_size);
}

}  // namespace kestrovia::base
