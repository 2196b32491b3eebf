// Where a new window goes and how large its client area is, in plain numbers.
#pragma once

#include <optional>

namespace kestrovia::shell {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame a window manager puts around a client area, in physical pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// What the system could tell about the monitor; absent parts are unknown.
struct MonitorReading {
    Rect area;                           // physical pixels
    std::optional<Rect> work_area;       // physical pixels, without panels
    std::optional<double> scale_factor;  // physical pixels per logical pixel
};

// Sizes in logical pixels, as the window definition gives them.
struct SizeRequest {
    double width = 0;
    double height = 0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
};

// Room kept free on the work area, in logical pixels, counted once per
// dimension: a window that fits is centred with half of it on each side.
struct WorkAreaMargin {
    double width = 0;
    double height = 0;
};

struct Placement {
    double scale_factor = 1.0;
    int client_width = 0;   // physical pixels
    int client_height = 0;  // physical pixels
    double x = 0;           // logical pixels
    double y = 0;           // logical pixels
};

// One length held to its limits, in logical pixels.
double clamp_length(double length, std::optional<double> min, std::optional<double> max);

// A logical length in physical pixels, rounded to the nearest whole pixel.
int to_physical(double logical, double scale_factor);

// Centres the window on the monitor's work area (or its whole area when the
// work area is unknown). The frame counts fully across and only its top part
// down; with no decorations or no known frame nothing is added. A window
// larger than the area gets an origin left of or above it, unless `fit` is
// given: then the client area first shrinks until the whole window, frame
// included, fits the area less the margin (never below its minimum size).
Placement centre_window(const SizeRequest& size, const MonitorReading& monitor, bool decorations,
                        const std::optional<FrameExtents>& frame,
                        const std::optional<WorkAreaMargin>& fit = std::nullopt);

struct LogicalPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

// Where the window is created: at its own position when both coordinates are
// given, else centred when it asks to be, else wherever the system puts it.
std::optional<LogicalPoint> start_position(std::optional<double> x, std::optional<double> y,
                                           bool center, const Placement& centred);

}  // namespace kestrovia::shell
