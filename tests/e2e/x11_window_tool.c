/* What the end-to-end rig needs from the X server that xprop and xdotool do
 * not give exactly: raw property bytes, the map events with their time, and
 * a polite close (WM_DELETE_WINDOW), as a window manager would send it.
 *
 *   x11_window_tool watch          "ready", then one line per top-level
 *                                  event: "<map|unmap|destroy> <window> <pid>
 *                                  <CLOCK_MONOTONIC ns>"
 *   x11_window_tool list           one line per mapped top-level window:
 *                                  "<window> <pid> <title as hex>"
 *   x11_window_tool info <window>  one line of JSON about the window
 *   x11_window_tool close <window> sends WM_DELETE_WINDOW
 *   x11_window_tool root           one line of JSON: the window manager's
 *                                  name and the work area it publishes
 *   x11_window_tool wm-close <window>
 *                                  asks the window manager to close the
 *                                  window (_NET_CLOSE_WINDOW)
 *   x11_window_tool pixel <window> <x> <y>
 *                                  the colour shown at a point of the window,
 *                                  as "<red> <green> <blue>"
 *   x11_window_tool resize <window> <width> <height>
 *                                  asks for a new size; a window manager
 *                                  holds it to the window's size hints
 *   x11_window_tool ping <window> <interval ms>
 *                                  pings the window as a window manager
 *                                  does (_NET_WM_PING), one ping at a time,
 *                                  the next <interval ms> after each answer,
 *                                  until standard input ends; then prints
 *                                  "<longest wait us> <answered>", a ping
 *                                  still unanswered counting as a wait
 *
 * Under a window manager a top-level window is its frame; the program's own
 * window (the client) is found inside it, and that is what is reported.
 *
 * The display is $DISPLAY. Exit status 0 on success, 1 on a failure (with a
 * line on standard error), 2 on a usage error. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int x_error_seen = 0;

#define USAGE                                                                                \
    "usage: x11_window_tool watch|list|root|info <window>|close <window>|wm-close <window>|" \
    "pixel <window> <x> <y>|resize <window> <width> <height>|ping <window> <interval ms>\n"

/* A window may be gone by the time we ask about it: note it, don't abort. */
static int on_x_error(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    x_error_seen = 1;
    return 0;
}

static long long monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* The property's items, or NULL; *count items of `format` bits. Free with XFree. */
static unsigned char* get_property(Display* display, Window window, const char* name, Atom* type,
                                   int* format, unsigned long* count) {
    Atom property = XInternAtom(display, name, False);
    unsigned long after = 0;
    unsigned char* data = NULL;
    *type = None;
    *format = 0;
    *count = 0;
    if (XGetWindowProperty(display, window, property, 0, 1L << 24, False, AnyPropertyType, type,
                           format, count, &after, &data) != Success) {
        return NULL;
    }
    if (*type == None) {
        if (data != NULL) {
            XFree(data);
        }
        return NULL;
    }
    return data;
}

static long window_pid(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count;
    unsigned char* data = get_property(display, window, "_NET_WM_PID", &type, &format, &count);
    long pid = -1;
    if (data != NULL && format == 32 && count == 1) {
        pid = ((long*)data)[0];
    }
    if (data != NULL) {
        XFree(data);
    }
    return pid;
}

/* The client window at or below `window`: the first with a _NET_WM_PID. */
static Window find_client(Display* display, Window window, int depth) {
    if (window_pid(display, window) != -1) {
        return window;
    }
    if (depth == 0) {
        return None;
    }
    Window root;
    Window parent;
    Window* children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; ++i) {
            found = find_client(display, children[i], depth - 1);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

/* Frames are shallow; this bounds the search in odd trees. */
enum { frame_depth = 4 };

static Window parent_of(Display* display, Window window) {
    Window root;
    Window parent = None;
    Window* children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return None;
    }
    if (children != NULL) {
        XFree(children);
    }
    return parent;
}

static void print_hex(const unsigned char* bytes, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        printf("%02x", bytes[i]);
    }
}

/* Items of a 32-bit format property come as longs (Xlib's convention). */
static void print_cardinals(const unsigned char* data, unsigned long count) {
    const long* items = (const long*)data;
    for (unsigned long i = 0; i < count; ++i) {
        printf("%s%lu", i == 0 ? "" : ",", (unsigned long)items[i] & 0xffffffffUL);
    }
}

/* Ends when the server goes away (Xlib's I/O error handler exits). Under a
 * window manager the client's own events reach its frame, not the root: the
 * frame is watched from when the client moves into it, and a frame that maps
 * is reported as the client inside it. */
_Noreturn static void run_watch(Display* display) {
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long now = monotonic_ns();
        const char* kind = NULL;
        Window window = None;
        if (event.type == ReparentNotify && event.xreparent.event == root) {
            XSelectInput(display, event.xreparent.parent, SubstructureNotifyMask);
            continue;
        }
        if (event.type == MapNotify && event.xmap.event != event.xmap.window) {
            kind = "map";
            window = event.xmap.window;
            if (event.xmap.event == root) {
                Window client = find_client(display, window, frame_depth);
                if (client != None && client != window) {
                    XSelectInput(display, parent_of(display, client), SubstructureNotifyMask);
                    window = client;
                }
            }
        } else if (event.type == UnmapNotify && event.xunmap.event != event.xunmap.window) {
            kind = "unmap";
            window = event.xunmap.window;
        } else if (event.type == DestroyNotify &&
                   event.xdestroywindow.event != event.xdestroywindow.window) {
            kind = "destroy";
            window = event.xdestroywindow.window;
        }
        if (kind == NULL) {
            continue;
        }
        x_error_seen = 0;
        const long pid = event.type == DestroyNotify ? -1 : window_pid(display, window);
        printf("%s 0x%lx %ld %lld\n", kind, window, pid, now);
        fflush(stdout);
    }
}

static int run_list(Display* display) {
    Window root = DefaultRootWindow(display);
    Window parent;
    Window* children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
        fprintf(stderr, "x11_window_tool: cannot list the root window's children\n");
        return 1;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        Window client = find_client(display, children[i], frame_depth);
        if (client == None) {
            client = children[i];
        }
        Atom type;
        int format;
        unsigned long length;
        unsigned char* title =
            get_property(display, client, "_NET_WM_NAME", &type, &format, &length);
        printf("0x%lx %ld ", client, window_pid(display, client));
        if (title != NULL && format == 8) {
            print_hex(title, length);
        }
        printf("\n");
        if (title != NULL) {
            XFree(title);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return 0;
}

enum list_kind { as_numbers, as_atom_names };

/* A 32-bit property as a JSON list of numbers or of atom names, when the
 * window has it. */
static void print_list(Display* display, Window window, const char* property, const char* key,
                       enum list_kind kind) {
    Atom type;
    int format;
    unsigned long count;
    unsigned char* data = get_property(display, window, property, &type, &format, &count);
    if (data != NULL && format == 32) {
        printf(", \"%s\": [", key);
        if (kind == as_numbers) {
            print_cardinals(data, count);
        }
        for (unsigned long i = 0; kind == as_atom_names && i < count; ++i) {
            char* name = XGetAtomName(display, (Atom)((long*)data)[i]);
            printf("%s\"%s\"", i == 0 ? "" : ", ", name ? name : "");
            if (name != NULL) {
                XFree(name);
            }
        }
        printf("]");
    }
    if (data != NULL) {
        XFree(data);
    }
}

static int run_info(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "x11_window_tool: no window 0x%lx\n", window);
        return 1;
    }
    int root_x = 0;
    int root_y = 0;
    Window child;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &root_x, &root_y, &child);

    printf("{\"window\": %lu, \"pid\": %ld, \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d",
           window, window_pid(display, window), root_x, root_y, attributes.width,
           attributes.height);
    printf(", \"viewable\": %s", attributes.map_state == IsViewable ? "true" : "false");
    printf(", \"depth\": %d", attributes.depth);

    Atom type;
    int format;
    unsigned long count;
    unsigned char* title = get_property(display, window, "_NET_WM_NAME", &type, &format, &count);
    if (title != NULL && format == 8) {
        char* type_name = XGetAtomName(display, type);
        printf(", \"title_type\": \"%s\", \"title_hex\": \"", type_name);
        print_hex(title, count);
        printf("\"");
        XFree(type_name);
    }
    if (title != NULL) {
        XFree(title);
    }

    XSizeHints hints;
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        printf(", \"min_width\": %d, \"min_height\": %d", hints.min_width, hints.min_height);
    }

    print_list(display, window, "_NET_WM_ICON", "icon", as_numbers);

    Window owner = None;
    if (XGetTransientForHint(display, window, &owner)) {
        printf(", \"transient_for\": %lu", owner);
    }

    print_list(display, window, "_NET_FRAME_EXTENTS", "frame_extents", as_numbers);
    print_list(display, window, "_MOTIF_WM_HINTS", "motif_hints", as_numbers);
    print_list(display, window, "_NET_WM_ALLOWED_ACTIONS", "allowed_actions", as_atom_names);
    print_list(display, window, "_NET_WM_STATE", "net_wm_state", as_atom_names);

    XClassHint class_hint;
    if (XGetClassHint(display, window, &class_hint)) {
        printf(", \"wm_class\": [\"%s\", \"%s\"]", class_hint.res_name ? class_hint.res_name : "",
               class_hint.res_class ? class_hint.res_class : "");
        XFree(class_hint.res_name);
        XFree(class_hint.res_class);
    }

    unsigned char* variant =
        get_property(display, window, "_GTK_THEME_VARIANT", &type, &format, &count);
    if (variant != NULL && format == 8) {
        printf(", \"theme_variant\": \"%.*s\"", (int)count, (const char*)variant);
    }
    if (variant != NULL) {
        XFree(variant);
    }

    Atom* protocols = NULL;
    int protocol_count = 0;
    printf(", \"protocols\": [");
    if (XGetWMProtocols(display, window, &protocols, &protocol_count)) {
        for (int i = 0; i < protocol_count; ++i) {
            char* name = XGetAtomName(display, protocols[i]);
            printf("%s\"%s\"", i == 0 ? "" : ", ", name);
            XFree(name);
        }
        XFree(protocols);
    }
    printf("]}\n");
    return 0;
}

/* A WM_PROTOCOLS message to the window, as a window manager sends it. */
static Status send_protocol(Display* display, Window window, const char* protocol, long l1,
                            long l2) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, protocol, False);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    return XSendEvent(display, window, False, NoEventMask, &event);
}

static int run_close(Display* display, Window window) {
    if (!send_protocol(display, window, "WM_DELETE_WINDOW", CurrentTime, 0)) {
        fprintf(stderr, "x11_window_tool: cannot send WM_DELETE_WINDOW to 0x%lx\n", window);
        return 1;
    }
    XSync(display, False);
    if (x_error_seen) {
        fprintf(stderr, "x11_window_tool: no window 0x%lx\n", window);
        return 1;
    }
    return 0;
}

static int run_root(Display* display) {
    Window root = DefaultRootWindow(display);
    Atom type;
    int format;
    unsigned long count;
    printf("{\"wm\": ");
    unsigned char* check =
        get_property(display, root, "_NET_SUPPORTING_WM_CHECK", &type, &format, &count);
    unsigned char* name = NULL;
    if (check != NULL && format == 32 && count == 1) {
        name = get_property(display, (Window)((long*)check)[0], "_NET_WM_NAME", &type, &format,
                            &count);
    }
    if (name != NULL && format == 8 && !x_error_seen) {
        printf("\"%.*s\"", (int)count, (const char*)name);
    } else {
        printf("null");
    }
    if (name != NULL) {
        XFree(name);
    }
    if (check != NULL) {
        XFree(check);
    }
    unsigned char* area = get_property(display, root, "_NET_WORKAREA", &type, &format, &count);
    printf(", \"workarea\": ");
    if (area != NULL && format == 32 && count >= 4) {
        printf("[");
        print_cardinals(area, 4);
        printf("]");
    } else {
        printf("null");
    }
    if (area != NULL) {
        XFree(area);
    }
    printf("}\n");
    return 0;
}

static int run_wm_close(Display* display, Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; /* from a pager: the user asked */
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return 0;
}

static int run_pixel(Display* display, Window window, int x, int y) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "x11_window_tool: no window 0x%lx\n", window);
        return 1;
    }
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == NULL) {
        fprintf(stderr, "x11_window_tool: cannot read 0x%lx at %d,%d\n", window, x, y);
        return 1;
    }
    XColor colour;
    colour.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XQueryColor(display, attributes.colormap, &colour);
    printf("%d %d %d\n", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    return 0;
}

static int run_resize(Display* display, Window window, unsigned int width, unsigned int height) {
    XResizeWindow(display, window, width, height);
    XSync(display, False);
    if (x_error_seen) {
        fprintf(stderr, "x11_window_tool: cannot resize 0x%lx\n", window);
        return 1;
    }
    return 0;
}

/* The answer to a ping goes to the root window (Substructure masks): any
 * client that selected SubstructureNotify there sees it, a window manager
 * or not. */
static int run_ping(Display* display, Window window, int interval_ms) {
    Window root = DefaultRootWindow(display);
    Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom net_wm_ping = XInternAtom(display, "_NET_WM_PING", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    long serial = 0;
    long long sent_ns = 0;
    long long next_ns = monotonic_ns();
    long long longest_ns = 0;
    long answered = 0;
    int waiting = 0;
    for (;;) {
        const long long now = monotonic_ns();
        if (!waiting && now >= next_ns) {
            send_protocol(display, window, "_NET_WM_PING", ++serial, (long)window);
            XFlush(display);
            sent_ns = now;
            waiting = 1;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.window == root &&
                event.xclient.message_type == wm_protocols &&
                (Atom)event.xclient.data.l[0] == net_wm_ping &&
                event.xclient.data.l[1] == serial && waiting) {
                const long long answered_ns = monotonic_ns();
                if (answered_ns - sent_ns > longest_ns) {
                    longest_ns = answered_ns - sent_ns;
                }
                ++answered;
                waiting = 0;
                next_ns = answered_ns + (long long)interval_ms * 1000000LL;
            }
        }
        if (x_error_seen) {
            fprintf(stderr, "x11_window_tool: no window 0x%lx to ping\n", window);
            return 1;
        }
        struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const long long left_ns = waiting ? 100000000LL : next_ns - monotonic_ns();
        const int timeout_ms = left_ns > 0 ? (int)(left_ns / 1000000LL) + 1 : 0;
        if (poll(fds, 2, timeout_ms) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0) {
                break;
            }
        }
    }
    if (waiting && monotonic_ns() - sent_ns > longest_ns) {
        longest_ns = monotonic_ns() - sent_ns;
    }
    printf("%lld %ld\n", longest_ns / 1000, answered);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, USAGE);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x11_window_tool: cannot open display %s\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 1;
    }
    XSetErrorHandler(on_x_error);
    const char* command = argv[1];
    int status = 2;
    if (strcmp(command, "watch") == 0 && argc == 2) {
        run_watch(display);
    } else if (strcmp(command, "list") == 0 && argc == 2) {
        status = run_list(display);
    } else if (strcmp(command, "info") == 0 && argc == 3) {
        status = run_info(display, (Window)strtoul(argv[2], NULL, 0));
    } else if (strcmp(command, "close") == 0 && argc == 3) {
        status = run_close(display, (Window)strtoul(argv[2], NULL, 0));
    } else if (strcmp(command, "root") == 0 && argc == 2) {
        status = run_root(display);
    } else if (strcmp(command, "wm-close") == 0 && argc == 3) {
        status = run_wm_close(display, (Window)strtoul(argv[2], NULL, 0));
    } else if (strcmp(command, "pixel") == 0 && argc == 5) {
        status =
            run_pixel(display, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]));
    } else if (strcmp(command, "resize") == 0 && argc == 5) {
        status = run_resize(display, (Window)strtoul(argv[2], NULL, 0),
                            (unsigned int)strtoul(argv[3], NULL, 0),
                            (unsigned int)strtoul(argv[4], NULL, 0));
    } else if (strcmp(command, "ping") == 0 && argc == 4) {
        status = run_ping(display, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]));
    } else {
        fprintf(stderr, USAGE);
    }
    fflush(stdout);
    XCloseDisplay(display);
    return status;
}
