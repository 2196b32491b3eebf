#include "base/line_writer.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrovia::base {
namespace {

// Whether a write of up to PIPE_BUF bytes would go through at once: a pipe
// that reports room takes such a write whole; files always report room.
bool ready_for_writing(int fd) {
    pollfd poll_fd{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&poll_fd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && (poll_fd.revents & POLLOUT) != 0 &&
           (poll_fd.revents & (POLLERR | POLLNVAL)) == 0;
}

}  // namespace

void LineWriter::write(std::string_view line) {
    const std::lock_guard guard(lock_);
    if (!ready_for_writing(fd_)) {
        ++left_out_;
        return;
    }
    std::string text;
    if (left_out_ > 0) {
        text = "kestrovia: " + std::to_string(left_out_) +
               (left_out_ == 1 ? " line was" : " lines were") +
               " left out here: standard error could not take them\n";
    }
    text += line;
    // One write, so that a pipe takes the whole text or none of it.
    ssize_t written;
    do {
        written = ::write(fd_, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        ++left_out_;
        return;
    }
    left_out_ = 0;
}

std::uint64_t LineWriter::left_out() const {
    const std::lock_guard guard(lock_);
    return left_out_;
}

LineWriter& standard_error_lines() {
    static LineWriter writer(STDERR_FILENO);
    return writer;
}

}  // namespace kestrovia::base
