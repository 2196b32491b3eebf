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
        {EAGAIN,
         R"(Os { code: 11, kind: WouldBlock, message: "Resource temporarily unavailable" })",
         "Resource temporarily unavailable (os error 11)"},
        {EDEADLK, R"(Os { code: 35, kind: Deadlock, message: "Resource deadlock avoided" })",
         "Resource deadlock avoided (os error 35)"},
        {EPERM, R"(Os { code: 1, kind: PermissionDenied, message: "Operation not permitted" })",
         "Operation not permitted (os error 1)"},
        {ESRCH, R"(Os { code: 3, kind: Uncategorized, message: "No such process" })",
         "No such process (os error 3)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostic(SystemError{c.code}), c.diagnostic);
        EXPECT_EQ(display(SystemError{c.code}), c.display);
    }
}

}  // namespace
}  // namespace kestrovia::base
