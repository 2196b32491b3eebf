// What the window manager says about a window's frame and what it offers,
// asked over X11. Elsewhere (Wayland, no window manager) nothing is known.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "shell/window_placement.hpp"
#include "shell/window_settings.hpp"

namespace kestrovia::shell::detail {

// The frame the window manager will put around `window`, realized but not
// yet mapped, in physical pixels; nothing without an answer in time.
std::optional<FrameExtents> frame_extents_before_map(GdkWindow* window);

// The functions the window manager offers for `window` (after realize).
void set_window_functions(GdkWindow* window, const WindowFunctions& functions);

}  // namespace kestrovia::shell::detail
