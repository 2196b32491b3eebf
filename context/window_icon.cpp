/*
 * Wraps the build-time pixel table as a square icon, both sides window_icon_side.
 */
#include "context/window_icon.hpp"

namespace kestrovia::context {

WindowIcon make_window_icon() noexcept {
    return WindowIcon{
        .pixels = detail::window_icon_pixels,
        .width = detail::window_icon_side,
        .height = detail::window_icon_side,
    };
}

}  // namespace kestrovia::context
