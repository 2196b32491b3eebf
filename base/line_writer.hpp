// Short lines to a descriptor that the caller never waits for: standard error
// may be a pipe that nobody reads, and a line written by the event loop must
// not stop it once that pipe is full.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

namespace kestrovia::base {

class LineWriter {
  public:
    explicit LineWriter(int fd) noexcept : fd_(fd) {}

    // Writes `line` (short, well under PIPE_BUF bytes, ending in a line
    // feed) now if the descriptor can take it without waiting, else counts
    // it as left out. The next line that goes out is preceded by how many
    // were left out before it.
    void write(std::string_view line);

    std::uint64_t left_out() const;

  private:
    const int fd_;
    mutable std::mutex lock_;
    std::uint64_t left_out_ = 0;
};

// The writer for standard error.
LineWriter& standard_error_lines();

}  // namespace kestrovia::base
