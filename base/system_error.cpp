#include "base/system_error.hpp"

#include <cstring>

namespace kestrovia::base {
namespace {

std::string message_text(int code) {
    char buffer[256];
    // The GNU strerror_r gives back a pointer that need not be `buffer`.
    return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

std::string diagnostic(const SystemError& error) {
    const char* name = strerrorname_np(error.code);
    std::string text = "error " + std::to_string(error.code) + " (";
    text += name != nullptr ? name : "no errno name";
    text += "): " + message_text(error.code);
    return text;
}

std::string display(const SystemError& error) {
    return message_text(error.code) + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace kestrovia::base
