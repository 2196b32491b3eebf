/* Loaded with LD_PRELOAD into the program under test: records every call the
 * program makes to the engine for a page message (its text taken, a reply
 * made, a reply answered or released), one line each in the file named by
 * KESTROVIA_E2E_REPLY_LOG:
 *   <monotonic ns> <pid> <main|other> <call>[ <text>]
 * "main" is the process's first thread. Texts are cut at 200 bytes; line
 * breaks in them become spaces. The engine's helper processes, which inherit
 * the environment, make none of these calls.
 *
 * A process that made any of them waits half a second in exit(), so that
 * whatever another thread would still do for page messages while the
 * process ends has the time to show in the log. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int recorded_any;

static void record(const char *call, const char *text) {
    static int log_fd = -2;
    recorded_any = 1;
    if (log_fd == -2) {
        const char *path = getenv("KESTROVIA_E2E_REPLY_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log_fd < 0) {
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const pid_t pid = getpid();
    const int on_main = (pid_t)syscall(SYS_gettid) == pid;
    char line[320];
    int length = snprintf(line, sizeof line - 1, "%lld %d %s %s",
                          (long long)now.tv_sec * 1000000000LL + now.tv_nsec, (int)pid,
                          on_main ? "main" : "other", call);
    if (text != NULL) {
        line[length++] = ' ';
        for (size_t i = 0; text[i] != '\0' && i < 200 && length < (int)sizeof line - 2; ++i) {
            line[length++] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
        }
    }
    line[length++] = '\n';
    /* One write a line: lines of several threads do not interleave. */
    if (write(log_fd, line, (size_t)length) < 0) {
        return;
    }
}

/* dlsym gives an object pointer; POSIX lets it hold a function's address. */
#define NEXT(type, name)                          \
    type next;                                    \
    do {                                          \
        void *address = dlsym(RTLD_NEXT, #name);  \
        memcpy(&next, &address, sizeof next);     \
    } while (0)

typedef void *new_string(void *context, const char *text);
void *jsc_value_new_string(void *context, const char *text) {
    NEXT(new_string *, jsc_value_new_string);
    record("jsc_value_new_string", text);
    return next(context, text);
}

typedef void *to_bytes(void *value);
void *jsc_value_to_string_as_bytes(void *value) {
    NEXT(to_bytes *, jsc_value_to_string_as_bytes);
    record("jsc_value_to_string_as_bytes", NULL);
    return next(value);
}

typedef void return_value(void *reply, void *value);
void webkit_script_message_reply_return_value(void *reply, void *value) {
    NEXT(return_value *, webkit_script_message_reply_return_value);
    record("webkit_script_message_reply_return_value", NULL);
    next(reply, value);
}

typedef void return_error(void *reply, const char *message);
void webkit_script_message_reply_return_error_message(void *reply, const char *message) {
    NEXT(return_error *, webkit_script_message_reply_return_error_message);
    record("webkit_script_message_reply_return_error_message", message);
    next(reply, message);
}

typedef void *reply_ref(void *reply);
void *webkit_script_message_reply_ref(void *reply) {
    NEXT(reply_ref *, webkit_script_message_reply_ref);
    record("webkit_script_message_reply_ref", NULL);
    return next(reply);
}

typedef void reply_unref(void *reply);
void webkit_script_message_reply_unref(void *reply) {
    NEXT(reply_unref *, webkit_script_message_reply_unref);
    record("webkit_script_message_reply_unref", NULL);
    next(reply);
}

typedef void exit_process(int status);
__attribute__((noreturn)) void exit(int status) {
    NEXT(exit_process *, exit);
    if (recorded_any) {
        const struct timespec half_a_second = {0, 500000000L};
        nanosleep(&half_a_second, NULL);
    }
    next(status);
    __builtin_unreachable();
}
