#include "shell/gtk/window_frame.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kestrovia::shell::detail {
namespace {

// A window manager answers at once; this bounds a busy or broken one.
constexpr gint64 frame_answer_timeout_us = 1'000'000;
constexpr gulong frame_poll_interval_us = 1'000;

std::optional<FrameExtents> read_frame_extents(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<FrameExtents> extents;
    if (type == XA_CARDINAL && format == 32 && count == 4) {
        // Xlib hands 32-bit items as longs.
        const long* items = reinterpret_cast<const long*>(data);
        extents = FrameExtents{static_cast<int>(items[0]), static_cast<int>(items[1]),
                               static_cast<int>(items[2]), static_cast<int>(items[3])};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return extents;
}

}  // namespace

std::optional<FrameExtents> frame_extents_before_map(GdkWindow* window) {
    GdkDisplay* gdk_display = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(gdk_display)) {
        return std::nullopt;
    }
    // Only a window manager that says it answers is asked (none under bare Xvfb).
    if (!gdk_x11_screen_supports_net_wm_hint(
            gdk_window_get_screen(window),
            gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
        return std::nullopt;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window xid = GDK_WINDOW_XID(window);
    const Atom extents_atom =
        gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS");

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);

    // The answer is a property on our own window; each look is a round trip
    // that gives the window manager time to set it.
    const gint64 deadline = g_get_monotonic_time() + frame_answer_timeout_us;
    do {
        if (auto extents = read_frame_extents(display, xid, extents_atom)) {
            return extents;
        }
        g_usleep(frame_poll_interval_us);
    } while (g_get_monotonic_time() < deadline);
    return std::nullopt;
}

void set_window_functions(GdkWindow* window, const WindowFunctions& functions) {
    if (functions == WindowFunctions{}) {
        return;  // GDK's default already offers everything
    }
    // Named one by one: GDK_FUNC_ALL would turn the others into exclusions.
    int mask = 0;
    mask |= functions.resize ? GDK_FUNC_RESIZE : 0;
    mask |= functions.move ? GDK_FUNC_MOVE : 0;
    mask |= functions.minimize ? GDK_FUNC_MINIMIZE : 0;
    mask |= functions.maximize ? GDK_FUNC_MAXIMIZE : 0;
    mask |= functions.close ? GDK_FUNC_CLOSE : 0;
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(mask));
}

}  // namespace kestrovia::shell::detail
