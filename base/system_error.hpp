// An error number from the system (errno, or a pthread call's result).
#pragma once

#include <string>
#include <string_view>

namespace kestrovia::base {

struct SystemError {
    int code = 0;
};

// The kind of error, a fixed English word such as "WouldBlock"; "Uncategorized"
// for codes without one.
std::string_view error_kind(const SystemError& error);

// Diagnostic form: `Os { code: 11, kind: WouldBlock, message: "Resource
// temporarily unavailable" }`.
std::string diagnostic(const SystemError& error);

// Display form: `Resource temporarily unavailable (os error 11)`.
std::string display(const SystemError& error);

}  // namespace kestrovia::base
