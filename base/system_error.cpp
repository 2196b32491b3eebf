#include "base/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace kestrovia::base {
namespace {

struct KindName {
    int code;
    std::string_view kind;
};

// The codes that thread and memory calls give back; the rest stay uncategorized.
constexpr KindName kinds[] = {
    {EAGAIN, "WouldBlock"},       {EINVAL, "InvalidInput"}, {EPERM, "PermissionDenied"},
    {EACCES, "PermissionDenied"}, {ENOMEM, "OutOfMemory"},  {EDEADLK, "Deadlock"},
    {EINTR, "Interrupted"},       {ENOSYS, "Unsupported"},  {ENOENT, "NotFound"},
    {ETIMEDOUT, "TimedOut"},
};

std::string message_text(int code) {
    char buffer[256];
    // The GNU strerror_r gives back a pointer that need not be `buffer`.
    return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

std::string_view error_kind(const SystemError& error) {
    for (const auto& entry : kinds) {
        if (entry.code == error.code) {
            return entry.kind;
        }
    }
    return "Uncategorized";
}

std::string diagnostic(const SystemError& error) {
    std::string text = "Os { code: " + std::to_string(error.code) + ", kind: ";
    text += error_kind(error);
    text += ", message: \"" + message_text(error.code) + "\" }";
    return text;
}

std::string display(const SystemError& error) {
    return message_text(error.code) + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace kestrovia::base
