/* Loaded into the program with LD_PRELOAD by the soak: a timer on the
 * default main context, the one the program's main loop runs, that records
 * how late it fires. The longest lateness is the longest stall of the main
 * loop. Every second the figures are written to $KESTROVIA_PROBE_FILE as
 * "<longest stall us> <ticks> <stalls over 50 ms>".
 * Nothing of the program is changed: it does not know the probe is there. */
#include <glib.h>
#include <stdio.h>

enum { interval_ms = 5, stall_report_us = 50000 };

static gint64 last_tick_us;
static gint64 last_write_us;
static gint64 longest_us;
static guint64 ticks;
static guint64 long_stalls;
static const char* report_path;

static void write_report(void) {
    char temporary[4096];
    g_snprintf(temporary, sizeof temporary, "%s.part", report_path);
    FILE* file = fopen(temporary, "w");
    if (file == NULL) {
        return;
    }
    fprintf(file, "%" G_GINT64_FORMAT " %" G_GUINT64_FORMAT " %" G_GUINT64_FORMAT "\n",
            longest_us, ticks, long_stalls);
    fclose(file);
    rename(temporary, report_path);
}

static gboolean on_tick(gpointer unused) {
    (void)unused;
    const gint64 now = g_get_monotonic_time();
    const gint64 late = now - last_tick_us - interval_ms * 1000;
    if (late > longest_us) {
        longest_us = late;
    }
    if (late > stall_report_us) {
        ++long_stalls;
    }
    ++ticks;
    last_tick_us = now;
    if (now - last_write_us >= G_USEC_PER_SEC) {
        last_write_us = now;
        write_report();
    }
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) static void start_probe(void) {
    report_path = g_getenv("KESTROVIA_PROBE_FILE");
    /* Only the program itself: the engine's helper processes inherit the
     * environment but run no GLib main loop of ours. */
    const char* only = g_getenv("KESTROVIA_PROBE_PROGRAM");
    if (report_path == NULL || only == NULL) {
        return;
    }
    char* self = g_file_read_link("/proc/self/exe", NULL);
    const gboolean is_program = self != NULL && g_str_has_suffix(self, only);
    g_free(self);
    if (!is_program) {
        return;
    }
    last_tick_us = last_write_us = g_get_monotonic_time();
    g_timeout_add(interval_ms, on_tick, NULL);
}
