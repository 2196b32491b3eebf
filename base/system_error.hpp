// An error number from the system (errno, or a pthread call's result).
#pragma once

#include <string>

namespace kestrovia::base {

struct SystemError {
    int code = 0;
};

// Diagnostic form, the code with its errno name and the C library's message:
// `error 11 (EAGAIN): Resource temporarily unavailable`; for a code that has
// no name, `error 4242 (no errno name): Unknown error 4242`.
std::string diagnostic(const SystemError& error);

// Display form: `Resource temporarily unavailable (os error 11)`.
std::string display(const SystemError& error);

}  // namespace kestrovia::base
