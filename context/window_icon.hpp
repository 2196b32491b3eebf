// The default window icon: raw pixels for the native window's small icon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrovia::context {

// RGBA, 8 bits a channel, rows top-down, each row left to right;
// `pixels` holds width * height * 4 bytes.
struct WindowIcon {
    std::span<const std::uint8_t> pixels;  // constant data: valid for the whole process
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The program's icon at 32 by 32 pixels, as drawn in icons/32x32.png.
WindowIcon make_window_icon() noexcept;

namespace detail {
inline constexpr std::uint32_t window_icon_side = 32;
inline constexpr std::size_t window_icon_bytes =
    std::size_t{window_icon_side} * window_icon_side * 4;
// Generated at build time from icons/32x32.png (tools/icon_pixels.cpp).
extern const std::array<std::uint8_t, window_icon_bytes> window_icon_pixels;
}  // namespace detail

}  // namespace kestrovia::context
