/*
 * Computes a new window's client size in physical pixels and its centred origin in logical pixels.
 * Sizes are clamped in logical units, then scaled and rounded; the optional fit step shrinks them
 * to the work area less frame and margin; the centred origin is divided by the scale factor to
 * return to logical units. start_position chooses between an explicit position and the centred
 * one.
 */
#include "shell/window_placement.hpp"

#include <algorithm>
#include <cmath>

namespace kestrovia::shell {

double clamp_length(double length, std::optional<double> min, std::optional<double> max) {
    if (max) {
        // Max is applied first, then min, so when min exceeds max the minimum wins: length 500
        // with min 400 and max 300 gives 400.
        length = std::min(length, *max);
    }
    if (min) {
        length = std::max(length, *min);
    }
    return length;
}

int to_physical(double logical, double scale_factor) {
    return static_cast<int>(std::lround(logical * scale_factor));
}

Placement centre_window(const SizeRequest& size, const MonitorReading& monitor, bool decorations,
                        const std::optional<FrameExtents>& frame,
                        const std::optional<WorkAreaMargin>& fit) {
    Placement placement;
    // A missing, zero or negative scale factor falls back to 1.0, so the later divisions by s
    // never divide by zero.
    placement.scale_factor =
        monitor.scale_factor && *monitor.scale_factor > 0 ? *monitor.scale_factor : 1.0;
    const double s = placement.scale_factor;
    placement.client_width =
        to_physical(clamp_length(size.width, size.min_width, size.max_width), s);
    placement.client_height =
        to_physical(clamp_length(size.height, size.min_height, size.max_height), s);

    const Rect area = monitor.work_area.value_or(monitor.area);
    const FrameExtents border = decorations && frame ? *frame : FrameExtents{};
    if (fit) {
        const int room_width = area.width - to_physical(fit->width, s) - border.left - border.right;
        const int room_height =
            area.height - to_physical(fit->height, s) - border.top - border.bottom;
        // Without a minimum the client area still stays at one pixel or more, even when the room
        // left is zero or negative.
        const int min_width = size.min_width ? to_physical(*size.min_width, s) : 1;
        const int min_height = size.min_height ? to_physical(*size.min_height, s) : 1;
        placement.client_width = std::max(std::min(placement.client_width, room_width), min_width);
        placement.client_height =
            std::max(std::min(placement.client_height, room_height), min_height);
    }

    const int outer_width = placement.client_width + border.left + border.right;
    const int outer_height = placement.client_height + border.top;
    // Integer division truncates towards zero, as the centring rule wants.
    const int x = area.x + (area.width - outer_width) / 2;
    const int y = area.y + (area.height - outer_height) / 2;
    // Example: area x 0 and width 1920 with an outer width of 1000 at scale 2 gives x 460
    // physical, 230 logical.
    placement.x = x / s;
    placement.y = y / s;
    return placement;
}

std::optional<LogicalPoint> start_position(std::optional<double> x, std::optional<double> y,
                                           bool center, const Placement& centred) {
    if (x && y) {
        return LogicalPoint{*x, *y};
    }
    if (center) {
        return LogicalPoint{centred.x, centred.y};
    }
    return std::nullopt;
}

}  // namespace kestrovia::shell
