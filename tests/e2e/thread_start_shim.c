/* Loaded with LD_PRELOAD into the program under test, between it and
 * pthread_create:
 *   KESTROVIA_SHIM_FAIL_STACK=<bytes>  every thread creation that asks for
 *       exactly that stack size fails with EAGAIN;
 *   KESTROVIA_SHIM_LOG=<file>  each thread that names itself appends
 *       "<pid> <stack size its creator asked for> <name>" to the file.
 * Everything else passes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef int create_function(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
typedef int set_name_function(pthread_t, const char *);

static size_t fail_stack;
static const char *log_path;

/* The stack size the current thread's creator asked for; 0 when unknown. */
static __thread size_t requested_stack;

struct start {
    void *(*routine)(void *);
    void *argument;
    size_t stack;
};

__attribute__((constructor)) static void read_settings(void) {
    const char *fail = getenv("KESTROVIA_SHIM_FAIL_STACK");
    fail_stack = fail != NULL ? strtoull(fail, NULL, 10) : 0;
    log_path = getenv("KESTROVIA_SHIM_LOG");
}

static void *start_thread(void *raw) {
    struct start start = *(struct start *)raw;
    free(raw);
    requested_stack = start.stack;
    return start.routine(start.argument);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                   void *(*routine)(void *), void *argument) {
    create_function *real;
    *(void **)&real = dlsym(RTLD_NEXT, "pthread_create"); /* POSIX's way past ISO C */
    size_t stack = 0;
    if (attributes != NULL) {
        pthread_attr_getstacksize(attributes, &stack);
    }
    if (fail_stack != 0 && stack == fail_stack) {
        return EAGAIN;
    }
    struct start *start = malloc(sizeof *start);
    if (start == NULL) {
        return EAGAIN;
    }
    start->routine = routine;
    start->argument = argument;
    start->stack = stack;
    const int error = real(thread, attributes, start_thread, start);
    if (error != 0) {
        free(start);
    }
    return error;
}

int pthread_setname_np(pthread_t thread, const char *name) {
    set_name_function *real;
    *(void **)&real = dlsym(RTLD_NEXT, "pthread_setname_np");
    if (log_path != NULL && pthread_equal(thread, pthread_self())) {
        FILE *log = fopen(log_path, "a");
        if (log != NULL) {
            fprintf(log, "%d %zu %s\n", (int)getpid(), requested_stack, name);
            fclose(log);
        }
    }
    return real(thread, name);
}
