#include "base/system_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kestrovia::base {
namespace {

TEST(SystemError, DiagnosticAndDisplayForms) {
    struct Case {
        int code;
        std::string diagnostic;
        std::string display;
    };
    const Case cases[] = {
        {EAGAIN, "error 11 (EAGAIN): Resource temporarily unavailable",
         "Resource temporarily unavailable (os error 11)"},
        {EDEADLK, "error 35 (EDEADLK): Resource deadlock avoided",
         "Resource deadlock avoided (os error 35)"},
        {EPERM, "error 1 (EPERM): Operation not permitted", "Operation not permitted (os error 1)"},
        {ESRCH, "error 3 (ESRCH): No such process", "No such process (os error 3)"},
        // No errno has this number.
        {4242, "error 4242 (no errno name): Unknown error 4242",
         "Unknown error 4242 (os error 4242)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostic(SystemError{c.code}), c.diagnostic);
        EXPECT_EQ(display(SystemError{c.code}), c.display);
    }
}

}  // namespace
}  // namespace kestrovia::base
