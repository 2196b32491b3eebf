// The stack overflow report: when a thread runs into the guard page below its
// stack, one line "kestrovia: stack overflow in thread '<name>' (tid <tid>)"
// goes to standard error and the process dies by the signal.
//
// The process-wide SIGSEGV and SIGBUS handlers run on each thread's alternate
// signal stack. A fault that is not a guard-page hit goes on to the handler
// that was installed before ours (a sanitizer's), or kills the process by the
// default action. Handlers installed after ours (JavaScriptCore's) chain to ours
// themselves.
#pragma once

namespace kestrovia::base {

// Sets the report up for the current thread: an alternate signal stack (unless
// the thread has one already) and the bounds of its guard page. The first call
// installs the process-wide handlers. Call it once the thread's record has its
// name: the report names the thread by it.
void install_stack_overflow_report();

// Undoes `install_stack_overflow_report` for the current thread and frees the
// alternate stack if it is ours. The last thing a thread of ours does.
void release_stack_overflow_report();

namespace detail {
// Installs the process-wide handlers again, taking the present ones as those
// to chain to. For tests.
void install_fault_handlers();
}  // namespace detail

}  // namespace kestrovia::base
