/* Loaded with LD_PRELOAD into the program under test: every web view it
 * makes writes its pages' console messages, of every script world, to
 * standard error ("<source>:<line>:<column>: CONSOLE <LEVEL> <text>"), so a
 * test can read what the bridge put on a frame's console. It rides on a
 * setting the program makes for every web view; the program is not changed.
 * Nothing of WebKit is linked here: the engine's functions are looked up in
 * the program, so the engine's helper processes, which inherit the
 * environment, load this harmlessly. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

typedef void set_flag(void *settings, int enabled);

/* dlsym gives an object pointer; POSIX lets it hold a function's address. */
static set_flag *function_named(void *handle, const char *name) {
    set_flag *function;
    void *address = dlsym(handle, name);
    memcpy(&function, &address, sizeof function);
    return function;
}

void webkit_settings_set_media_playback_requires_user_gesture(void *settings, int enabled) {
    set_flag *next = function_named(RTLD_NEXT, "webkit_settings_set_media_playback_requires_user_gesture");
    /* Despite its name, the engine writes them to standard error. */
    set_flag *write_console =
        function_named(RTLD_DEFAULT, "webkit_settings_set_enable_write_console_messages_to_stdout");
    next(settings, enabled);
    write_console(settings, 1);
}
