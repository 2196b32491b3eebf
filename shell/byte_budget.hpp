// A bound in bytes on what a page can make the shell hold at once. Holds are
// given back when they go, so every way out of a request gives its bytes
// back. Not thread-safe: take and drop holds on one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace kestrovia::shell {

class ByteBudget {
  public:
    class Hold {
      public:
        Hold(Hold&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                release();
                budget_ = std::exchange(other.budget_, nullptr);
                bytes_ = other.bytes_;
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        std::size_t bytes() const { return bytes_; }

      private:
        friend class ByteBudget;
        Hold(ByteBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {}
        void release() noexcept {
            if (budget_ != nullptr) {
                budget_->held_ -= bytes_;
                budget_ = nullptr;
            }
        }

        ByteBudget* budget_;
        std::size_t bytes_;
    };

    explicit ByteBudget(std::size_t limit) : limit_(limit) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // A hold on `bytes`, or nothing when they would take the total over the
    // limit. The budget must outlive its holds.
    std::optional<Hold> take(std::size_t bytes) {
        if (bytes > limit_ - held_) {
            return std::nullopt;
        }
        held_ += bytes;
        return Hold(*this, bytes);
    }

    std::size_t held() const { return held_; }
    std::size_t limit() const { return limit_; }

  private:
    std::size_t limit_;
    std::size_t held_ = 0;
};

}  // namespace kestrovia::shell
